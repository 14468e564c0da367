"""kavinit on a pseudo-terminal, then kavlor on the files it made."""

import os
import time
import unittest

import kavtest
from kavtest import decode_real, record_bytes

QUESTION_END = b"(J/N) "
BREAK_KEY = b"\x1c"  # the terminal's quit key; Ctrl-C is an ordinary key
F1 = b"\x1bOP"
START = "1995-01-03 08:05:09"
START_RECORD = record_bytes("a", 8, 5, 9, 3, 1, 1995)


def question(path):
    return "Soll die Datei " + path + "KAVLOR.DAT erzeugt werden ? (J/N) "


class Run:
    """One program on a pty; keeps everything it wrote for the screen."""

    def __init__(self, name, args, cwd, fake_time):
        self.child = kavtest.spawn(name, args, cwd=cwd, fake_time=fake_time)
        self.output = b""

    def wait_for(self, text, count=1):
        for _ in range(count):
            self.child.expect_exact(text)
            self.output += self.child.before + self.child.after

    def type(self, keys):
        """Keys one by one, as a person types them."""
        kavtest.send_keys(self.child, keys)

    def press(self, key):
        """One key, all the bytes of its sequence at once."""
        self.child.send(key)

    def end(self):
        code, rest = kavtest.finish(self.child)
        self.output += rest
        return code

    def screen(self):
        return kavtest.Screen(self.output)


class KavinitTest(kavtest.TempDirTest):

    def kavinit(self, args, fake_time=START):
        return Run("kavinit", args, self.dir, fake_time)

    def test_worked_example(self):
        os.mkdir(self.path("log"))
        os.mkdir(self.path("daten"))
        run = self.kavinit(["log/"])
        run.wait_for(QUESTION_END)
        run.press(b"x")
        run.wait_for(QUESTION_END)
        run.press(b"n")
        run.wait_for(b"ein:\r\n")
        run.type(b"daten/\r")
        run.wait_for(QUESTION_END)
        time.sleep(1.5)  # the files keep the start time
        run.press(b"j")
        self.assertEqual(run.end(), 0)

        screen = run.screen()
        twice = question("log/") * 2
        self.assertEqual(screen.row(1), "")
        self.assertEqual(screen.row(2), twice[:80])
        self.assertEqual(screen.row(3), twice[80:].rstrip())
        self.assertEqual(screen.row(4), "")
        self.assertEqual(screen.row(5), "Bitte geben Sie einen neuen Pfad ( z.B. C:\\START\\ ) ein:")
        self.assertEqual(screen.row(6), "daten/")
        self.assertEqual(screen.row(7), question("daten/").rstrip())
        self.assertEqual(screen.cursor(), (len(question("daten/")) + 1, 7))

        self.assertEqual(self.read_bytes(self.path("daten"), "KAVLOR.DAT"), START_RECORD)
        self.assertEqual(self.read_bytes(self.path("daten"), "KAVLOR.BAK"), START_RECORD)
        self.assertEqual(os.listdir(self.path("log")), [])
        self.assertEqual(sorted(os.listdir(self.path("daten"))), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_a_question_that_fills_its_row_moves_the_cursor_on(self):
        # As on the console, the 80th column moves the cursor to the next
        # row, so the two line ends after "n" leave two empty rows.
        path = "d" * 30 + "/"
        self.assertEqual(len(question(path)), 80)
        os.mkdir(self.path(path))
        run = self.kavinit([path])
        run.wait_for(QUESTION_END)
        run.press(b"n")
        run.wait_for(b"ein:\r\n")
        run.press(BREAK_KEY)
        self.assertEqual(run.end(), 255)
        screen = run.screen()
        self.assertEqual([screen.row(n) for n in range(1, 7)],
                         ["", question(path).rstrip(), "", "",
                          "Bitte geben Sie einen neuen Pfad ( z.B. C:\\START\\ ) ein:", "^C"])

    def test_the_question_stays_on_the_terminal_when_standard_output_is_a_file(self):
        os.mkdir(self.path("log"))
        line = 'exec "$0" log/ > out.txt'
        child = kavtest.spawn_command(["/bin/sh", "-c", line, kavtest.program("kavinit")],
                                      cwd=self.dir, fake_time=START)
        child.expect_exact(QUESTION_END)
        child.send(b"j")
        code, _ = kavtest.finish(child)
        self.assertEqual(code, 0)
        self.assertEqual(self.read_bytes(self.path("log"), "KAVLOR.DAT"), START_RECORD)
        self.assertEqual(self.read_bytes(self.dir, "out.txt"), b"")

    def test_other_keys_repeat_and_break_changes_nothing(self):
        old = record_bytes("l", 17, 45, 30, 2, 1, 1995)
        self.write_record(self.dir, old)
        run = self.kavinit([])
        run.wait_for(QUESTION_END)
        # Enter, Ctrl-C, F1 (two characters) and y: five more questions.
        for key, questions in ((b"\r", 1), (b"\x03", 1), (F1, 2), (b"y", 1)):
            run.press(key)
            run.wait_for(QUESTION_END, questions)
        run.press(BREAK_KEY)
        self.assertEqual(run.end(), 255)

        screen = run.screen()
        shown = "".join(screen.screen.display[1:5]).rstrip()
        self.assertEqual(shown, question("") * 6 + "^C")
        self.assertEqual(screen.cursor(), (1, 6))
        self.assertEqual(os.listdir(self.dir), ["KAVLOR.DAT"])
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"), old)

    def test_alt_with_a_key_is_an_extended_key(self):
        run = self.kavinit([])
        run.wait_for(QUESTION_END)
        run.press(b"\x1bj")  # Alt-J: the zero and the scan code, as on the PC, not J
        run.wait_for(QUESTION_END, 2)
        run.press(b"j")
        self.assertEqual(run.end(), 0)
        self.assertEqual("".join(run.screen().screen.display[1:4]).rstrip(), (question("") * 3).rstrip())

    def test_paths_with_umlauts(self):
        os.mkdir(self.path("jürgen"))
        os.mkdir(self.path("grün"))
        run = self.kavinit(["jürgen/x/"])
        run.wait_for(QUESTION_END)
        run.type(b"n")
        run.wait_for(b"ein:\r\n")
        run.type("grün/\r".encode())  # byte by byte: ü arrives split
        run.wait_for(QUESTION_END)
        run.type(b"j")
        self.assertEqual(run.end(), 0)
        rows = [row.rstrip() for row in run.screen().screen.display]
        self.assertEqual(rows[1], question("jürgen/x/").rstrip())
        self.assertIn("grün/", rows)
        self.assertIn(question("grün/").rstrip(), rows)
        self.assertEqual(sorted(os.listdir(self.path("grün"))), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_data_file_that_cannot_be_created(self):
        old = record_bytes("l", 17, 45, 30, 2, 1, 1995)
        for name, read_only in (("missing", False), ("readonly", True)):
            with self.subTest(name):
                target = self.path(name)
                if read_only:
                    os.mkdir(target)
                    self.write_record(target, old)
                    os.chmod(os.path.join(target, "KAVLOR.DAT"), 0o444)
                run = self.kavinit([name + "/"])
                run.wait_for(QUESTION_END)
                began = time.monotonic()
                run.type(b"JJ")  # a second question would take the second J
                self.assertEqual(run.end(), 2)
                self.assertGreaterEqual(time.monotonic() - began, 2.9)

                screen = run.screen()
                self.assertEqual(screen.row(2), question(name + "/").rstrip())
                self.assertEqual(screen.row(3), " Ungültiger Suchweg für KAVLOR.DAT !!!")
                self.assertEqual(screen.cursor(), (1, 4))
                self.assertEqual(run.output.count(QUESTION_END), 1)
                self.assertEqual(run.output.count(b"\a"), 2)
                if not read_only:
                    self.assertFalse(os.path.exists(target))
                else:
                    # Only the lock, taken before the creation, stays beside it.
                    self.assertEqual(sorted(os.listdir(target)), ["KAVLOR.DAT", "KAVLOR.SPR"])
                    self.assertEqual(self.read_bytes(target, "KAVLOR.DAT"), old)

    def test_whole_cycle_with_kavlor(self):
        os.mkdir(self.path("log"))
        run = self.kavinit(["log/"])
        run.wait_for(QUESTION_END)
        run.press(b"J")
        self.assertEqual(run.end(), 0)
        self.assertEqual(self.read_bytes(self.path("log"), "KAVLOR.DAT"), START_RECORD)

        # Switched on again while running: kavlor reports and writes nothing.
        run = Run("kavlor", ["AN", "log/"], self.dir, "1995-01-03 08:50:00")
        self.assertEqual(run.end(), 0)
        self.assertEqual(self.lines(run), [
            "Der Computer ist bereits seit 8:05.09 in Betrieb.",
            "Das sind erst 45 Minuten !",
            "Bis jetzt insgesamt 0.7 Betriebsstunden.",
        ])
        self.assertEqual(self.read_bytes(self.path("log"), "KAVLOR.DAT"), START_RECORD)
        self.assertEqual(self.read_bytes(self.path("log"), "KAVLOR.BAK"), START_RECORD)

        run = Run("kavlor", ["AUS", "log/"], self.dir, "1995-01-03 11:20:40")
        self.assertEqual(run.end(), 0)
        self.assertEqual(self.lines(run), [
            "Der Computer war seit 8:05.09 in Betrieb.",
            "Das sind glatte 3 Stunden und 16 Minuten !",
            "Bis jetzt insgesamt 3.3 Betriebsstunden.",
        ])
        data = self.read_bytes(self.path("log"), "KAVLOR.DAT")
        self.assertEqual(len(data), 20)
        self.assertEqual(data[:14], record_bytes("l", 11, 20, 40, 3, 1, 1995)[:14])
        self.assertAlmostEqual(decode_real(data[14:]), (3 * 3600 + 15 * 60 + 31) / 3600,
                               delta=1e-9)
        self.assertEqual(self.read_bytes(self.path("log"), "KAVLOR.BAK"), START_RECORD)
        self.assertEqual(sorted(os.listdir(self.path("log"))), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    @staticmethod
    def lines(run):
        screen = run.screen()
        return [screen.row(r) for r in range(1, 26) if screen.row(r)]


if __name__ == "__main__":
    unittest.main()
