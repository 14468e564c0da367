"""kavedit on a pseudo-terminal: the fixed screen as a terminal shows it."""

import os
import subprocess
import time
import unittest

import pexpect

import kavtest
from kavtest import encode_real

TITLE = "Daten der Datei KAVLOR.DAT editieren."
RULE = "-" * 37
HEADER = "Bitte neue Eingaben.   (ENTER => keine Änderung)"
QUESTION = 'Sind Sie mit den Änderungen zufrieden ? ( "N" oder ENTER, wenn Ja.)'
PROMPTS = {
    11: "  Status         :       (a: Computer läuft, l: Computer wurde ausgeschaltet.)",
    12: "  Zeit:       Std:           ",
    13: "              Min:           ",
    14: "              Sek:           ",
    15: "  Datum:      Tag:           ",
    16: "            Monat:           ",
    17: "             Jahr:           ",
    18: "  Betriebsstunden:              (+ [Wert], - [Wert] oder neuen Wert eingeben.)",
}
REFUSAL = "Sie sind nicht berechtigt, diese Daten zu editieren !!!"
CHANGED_MEANWHILE = " KAVLOR.DAT wurde inzwischen von einem anderen Programm geändert !!!"
OVERWRITE_QUESTION = "Sollen Ihre Änderungen trotzdem gespeichert werden ? (J/N)"
EDITS_DROPPED = "Ihre Änderungen wurden nicht gespeichert."
INVALID_PATH = ' Ungültiger Suchweg für KAVLOR.DAT !!!  ( richtig wäre z.B "C:TOOLS\\START\\" )'


def access_code():
    """The key the build under test was configured with."""
    cache = os.path.join(kavtest.BUILD_DIR, "CMakeCache.txt")
    try:
        with open(cache, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("KAVEDIT_ACCESS_CODE:"):
                    value = line.rstrip("\n").split("=", 1)[1]
                    # The cache puts a value with blanks at its ends in quotes.
                    if len(value) == 3 and value[0] == value[2] == "'":
                        value = value[1]
                    return value
    except OSError:
        pass
    return "#"


def entries(*fields):
    """The keys of one pass: each of the eight entries ended by Enter."""
    assert len(fields) == 8
    return "".join(field + "\r" for field in fields)


def with_value(row, value):
    """The prompt of `row` with `value` written from column 20, trailing blanks dropped."""
    prompt = PROMPTS[row]
    return (prompt[:19] + value + prompt[19 + len(value):]).rstrip()


def shown(screen):
    return "\n".join(screen.row(n) for n in range(1, 26))


def read_until(child, screen, done, timeout=10):
    """Feeds the program's output to the screen until done(screen) holds."""
    end = time.monotonic() + timeout
    while not done(screen):
        if time.monotonic() > end:
            raise AssertionError("screen never got there:\n" + shown(screen))
        try:
            screen.feed(child.read_nonblocking(4096, timeout=0.1))
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            raise AssertionError("program ended early:\n" + shown(screen)) from None


def end_of(child, screen):
    """Waits for the program's end; returns its exit code, the screen fed with the rest."""
    code, rest = kavtest.finish(child)
    screen.feed(rest)
    return code


class KaveditScreenTest(kavtest.TempDirTest):

    def start(self, args=(), cwd=None):
        child = kavtest.spawn("kavedit", args, cwd=cwd or self.dir)
        self.addCleanup(child.close, True)
        screen = kavtest.Screen()
        # The empty line comes once the terminal is ready for the key.
        read_until(child, screen, lambda s: s.cursor() == (1, 2))
        return child, screen

    def assert_stored_rows(self, screen, status="l"):
        self.assertEqual(screen.row(1), "")
        self.assertEqual(screen.row(2), TITLE)
        self.assertEqual(screen.row(3), RULE)
        self.assertEqual(screen.row(4), "  Status         : " + status)
        self.assertEqual(screen.row(5), "  Zeit           : 7:5.3")
        self.assertEqual(screen.row(6), "  Datum          : 3.1.1995")
        self.assertEqual(screen.row(7), "  Betriebsstunden: 10.0")
        self.assertEqual(screen.row(8), "")

    def test_two_edit_passes(self):
        self.write_record(self.dir, kavtest.record_bytes("l", 7, 5, 3, 3, 1, 1995, encode_real(10)))
        backup = kavtest.record_bytes("a", 1, 2, 3, 4, 5, 1990, encode_real(2))
        self.write_record(self.dir, backup, "KAVLOR.BAK")
        child, screen = self.start()

        kavtest.send_keys(child, access_code())
        kavtest.send_keys(child, entries("A", "23", "", "7", "$1F", "12", "1999", "+1.5"))
        read_until(child, screen, lambda s: s.row(20) == QUESTION)
        self.assert_stored_rows(screen)
        self.assertEqual(screen.row(9), HEADER)
        self.assertEqual(screen.row(10), "")
        self.assertEqual(screen.row(11), with_value(11, "A"))
        self.assertEqual(screen.row(12), with_value(12, "23"))
        self.assertEqual(screen.row(13), with_value(13, "5"))
        self.assertEqual(screen.row(14), with_value(14, "7"))
        # 31 is written back and the third character typed is gone again.
        self.assertEqual(screen.row(15), with_value(15, "31"))
        self.assertEqual(screen.row(16), with_value(16, "12"))
        self.assertEqual(screen.row(17), with_value(17, "1999"))
        self.assertEqual(screen.row(18), with_value(18, "11.5"))
        self.assertEqual(screen.text_at(33, 18, 3), "(+ ")
        self.assertEqual(screen.row(19), "")
        self.assertEqual(screen.cursor(), (len(QUESTION) + 1, 20))

        kavtest.send_keys(child, "N")
        kavtest.send_keys(child, entries("", "", "59", "", "", "", "", "+1"))
        read_until(child, screen,
                   lambda s: s.text_at(20, 18, 4) == "12.5" and s.row(20) == QUESTION)
        self.assert_stored_rows(screen)  # still the values read from the file
        self.assertEqual(screen.row(9), HEADER)
        self.assertEqual(screen.row(11), with_value(11, "A"))
        self.assertEqual(screen.row(12), with_value(12, "23"))
        self.assertEqual(screen.row(13), with_value(13, "59"))
        self.assertEqual(screen.row(15), with_value(15, "31"))
        self.assertEqual(screen.row(18), with_value(18, "12.5"))
        self.assertEqual(screen.row(19), "")

        kavtest.send_keys(child, "\r")
        self.assertEqual(end_of(child, screen), 0)
        self.assertEqual(screen.cursor(), (1, 21))
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"),
                         kavtest.record_bytes("A", 23, 59, 7, 31, 12, 1999, encode_real(12.5)))
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.BAK"), backup)
        self.assertEqual(sorted(os.listdir(self.dir)), ["KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_escape_status_shows_as_its_glyph(self):
        record = kavtest.record_bytes("\x1b", 7, 5, 3, 3, 1, 1995, encode_real(10))
        self.write_record(self.dir, record)
        child, screen = self.start()

        kavtest.send_keys(child, access_code() + entries(*[""] * 8))
        read_until(child, screen, lambda s: s.row(20) == QUESTION)
        self.assert_stored_rows(screen, status="←")
        self.assertEqual(screen.text_at(20, 4, 1), "←")
        self.assertEqual(screen.row(11), with_value(11, "←"))
        self.assertEqual(screen.row(12), with_value(12, "7"))

        kavtest.send_keys(child, "\r")
        self.assertEqual(end_of(child, screen), 0)
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"), record)

    def test_lower_case_directory_is_found(self):
        os.mkdir(self.path("daten"))
        self.write_record(self.path("daten"), kavtest.record_bytes("l", 7, 5, 3, 3, 1, 1995, encode_real(10)))
        child, screen = self.start(args=["daten/"])

        kavtest.send_keys(child, access_code() + entries("", "", "", "", "", "", "", "+1") + "\r")
        self.assertEqual(end_of(child, screen), 0)
        self.assertEqual(screen.row(7), "  Betriebsstunden: 10.0")
        self.assertEqual(self.read_bytes(self.path("daten"), "KAVLOR.DAT"),
                         kavtest.record_bytes("l", 7, 5, 3, 3, 1, 1995, encode_real(11)))
        self.assertEqual(os.listdir(self.dir), ["daten"])
        self.assertEqual(sorted(os.listdir(self.path("daten"))), ["KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_wrong_key_is_refused(self):
        record = kavtest.record_bytes("l", 7, 5, 3, 3, 1, 1995, encode_real(10))
        self.write_record(self.dir, record)
        child, screen = self.start()
        before = os.stat(self.path("KAVLOR.DAT"))

        kavtest.send_keys(child, "x" if access_code() != "x" else "y")
        self.assertEqual(end_of(child, screen), 0)
        self.assertEqual(screen.row(1), "")
        self.assertEqual(screen.row(2), REFUSAL)
        self.assertEqual(screen.cursor(), (1, 3))
        after = os.stat(self.path("KAVLOR.DAT"))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))

    def test_missing_data_file(self):
        child, screen = self.start()

        kavtest.send_keys(child, access_code())
        self.assertEqual(end_of(child, screen), 2)
        self.assertEqual(screen.row(2), TITLE)
        self.assertEqual(screen.row(3), RULE)
        self.assertEqual(screen.row(4), "")
        self.assertEqual(screen.row(5), INVALID_PATH)
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_switch_off_while_open_is_not_overwritten_unasked(self):
        self.write_record(self.dir, kavtest.record_bytes("a", 7, 5, 3, 3, 1, 1995, encode_real(10)))
        self.write_record(self.dir, kavtest.record_bytes("l", 6, 0, 0, 3, 1, 1995, encode_real(10)), "KAVLOR.BAK")
        for answer, kept in (("N", "theirs"), ("J", "mine")):
            with self.subTest(answer):
                mine = kavtest.record_bytes("a", 7, 5, 3, 3, 1, 1995, encode_real(11))
                child, screen = self.start()
                kavtest.send_keys(child, access_code() + entries("", "", "", "", "", "", "", "+1"))
                read_until(child, screen, lambda s: s.row(20) == QUESTION)
                # kavlor AUS saves while the editor is open.
                done = subprocess.run([kavtest.program("kavlor"), "AUS"], cwd=self.dir,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      env=kavtest.environment(), start_new_session=True, timeout=20)
                self.assertEqual(done.returncode, 0, done.stdout)
                theirs = self.read_bytes(self.dir, "KAVLOR.DAT")
                self.assertEqual(chr(theirs[1]), "l")
                kavtest.send_keys(child, "\r")
                read_until(child, screen, lambda s: s.row(23) == OVERWRITE_QUESTION)
                self.assertEqual(screen.row(22), CHANGED_MEANWHILE)
                kavtest.send_keys(child, answer)
                self.assertEqual(end_of(child, screen), 0)
                stored = self.read_bytes(self.dir, "KAVLOR.DAT")
                self.assertEqual(stored, theirs if kept == "theirs" else mine)
                if kept == "theirs":
                    self.assertEqual(screen.row(24), EDITS_DROPPED)
                self.write_record(self.dir, kavtest.record_bytes("a", 7, 5, 3, 3, 1, 1995, encode_real(10)))


if __name__ == "__main__":
    unittest.main()
