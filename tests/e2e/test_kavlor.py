"""kavlor on a pseudo-terminal: the real build, a fixed clock, no right to set it."""

import fcntl
import os
import re
import shlex
import subprocess
import time
import unittest


import kavtest
from kavtest import Screen, TempDirTest, record_bytes

KAVLOR = kavtest.program("kavlor")
PARAMETER_MESSAGE = " Ungültige Parameter !!!   ( \"AN\" oder \"AUS\"  +  evtl. Suchweg zu KAVLOR.DAT )"
PATH_MESSAGE = " Ungültiger Suchweg für KAVLOR.DAT !!!  ( richtig wäre z.B \"C:TOOLS\\START\\\" )"
DATA_FILE_ERROR = "Fehler in \"KAVLOR.DAT\" Datei. Bitte M. Tolverk konsultieren !"
# 1234.5 as a six-byte real.
TOTAL_1234_5 = bytes([0x8B, 0x00, 0x00, 0x00, 0x50, 0x1A])


def finish_answering(child, keys):
    """Types keys once the clock question is asked; returns (exit code, all output)."""
    seen = b""
    if keys is not None:
        child.expect("ein: ")
        seen = child.before + child.after
        kavtest.send_keys(child, keys)
    code, rest = kavtest.finish(child)
    return code, seen + rest


def screen_text(output):
    return "\n".join(Screen(output).screen.display)


class KavlorTest(TempDirTest):

    def kavlor(self, args, fake_time="1995-01-03 08:05:09", keys=None):
        child = kavtest.spawn("kavlor", args, cwd=self.dir, fake_time=fake_time)
        return finish_answering(child, keys)

    def in_shell(self, command, fake_time="1995-01-03 08:05:09", keys=None):
        """Runs a shell command line on the pty; returns (code the shell saw, pty bytes)."""
        line = command + '; echo "[exit $?]"'
        child = kavtest.spawn_command(["/bin/sh", "-c", line], cwd=self.dir, fake_time=fake_time)
        _, output = finish_answering(child, keys)
        found = re.search(rb"\[exit (\d+)\]", output)
        self.assertIsNotNone(found, output)
        return int(found.group(1)), output

    def store(self, record, directory=None):
        directory = directory or self.dir
        self.write_record(directory, record)
        self.write_record(directory, bytes(25), "KAVLOR.BAK")

    def test_switch_on_then_switch_off(self):
        switched_off = record_bytes("l", 17, 45, 30, 2, 1, 1995, TOTAL_1234_5)
        self.store(switched_off)

        code, output = self.kavlor(["an"], fake_time="1995-01-03 08:05:09")
        self.assertEqual(code, 0)
        screen = Screen(output)
        self.assertEqual(screen.row(3), "Der Computer war zum letzten mal um 17:45.30 am 2.1.1995 in Betrieb.")
        self.assertEqual(screen.row(5), "Bis jetzt insgesamt 1234.5 Betriebsstunden.")
        switched_on = self.read_bytes(self.dir, "KAVLOR.DAT")
        self.assertEqual(switched_on, record_bytes("a", 8, 5, 9, 3, 1, 1995, TOTAL_1234_5))
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.BAK"), switched_off)

        code, output = self.kavlor(["AUS"], fake_time="1995-01-03 11:20:40")
        self.assertEqual(code, 0)
        screen = Screen(output)
        self.assertEqual([screen.row(n) for n in range(1, 9)],
                         ["", "", "Der Computer war seit 8:05.09 in Betrieb.", "",
                          "Das sind glatte 3 Stunden und 16 Minuten !", "", "",
                          "Bis jetzt insgesamt 1237.8 Betriebsstunden."])
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"),
                         record_bytes("l", 11, 20, 40, 3, 1, 1995,
                                      bytes([0x8B, 0xCF, 0x8A, 0x46, 0xB8, 0x1A])))
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.BAK"), switched_on)
        self.assertEqual(sorted(os.listdir(self.dir)), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_parameter_message_with_bells_and_pause(self):
        self.store(record_bytes("a", 8, 0, 0, 3, 1, 1995))
        started = time.monotonic()
        code, output = self.kavlor(["ANX", "egal"])
        self.assertGreaterEqual(time.monotonic() - started, 3.0)
        self.assertEqual(code, 2)
        self.assertEqual(output.count(b"\a"), 2)
        screen = Screen(output)
        self.assertEqual(screen.row(1), "")
        self.assertEqual(screen.row(2), PARAMETER_MESSAGE)
        self.assertEqual(screen.cursor(), (1, 3))

    def test_path_message_for_a_missing_directory(self):
        code, output = self.kavlor(["AN", "fehlt/"])
        self.assertEqual(code, 2)
        self.assertEqual(output.count(b"\a"), 2)
        screen = Screen(output)
        self.assertEqual([screen.row(1), screen.row(2)], ["", PATH_MESSAGE])
        self.assertEqual(os.listdir(self.dir), [])

    def test_lower_case_directory_is_found(self):
        os.mkdir(self.path("daten"))
        self.store(record_bytes("l", 17, 45, 30, 3, 1, 1995), self.path("daten"))
        code, output = self.kavlor(["an", "daten/"], fake_time="1995-01-03 18:00:00")
        self.assertEqual(code, 0)
        self.assertEqual(Screen(output).row(3), "Der Computer war zum letzten mal um 17:45.30 in Betrieb.")
        self.assertEqual(os.listdir(self.dir), ["daten"])
        self.assertEqual(self.read_bytes(self.path("daten"), "KAVLOR.DAT"),
                         record_bytes("a", 18, 0, 0, 3, 1, 1995))

    def test_a_redirected_report_goes_to_standard_output(self):
        running = record_bytes("a", 8, 0, 0, 3, 1, 1995)
        told = b"\r\n\r\nDer Computer war seit 8:00.00 in Betrieb.\r\n\r\nDas ist nur 1 Stunde !\r\n"
        report = told + b"\r\n\r\nBis jetzt insgesamt 1.0 Betriebsstunden.\r\n\r\n"
        cases = [  # name, shell command, KAVLOR.BAK there, exit code, standard output
            ("to a file", " AUS > out.txt", True, 0, report),
            ("to a pipe", " AUS | cat > out.txt", True, 0, report),
            # Without KAVLOR.BAK to rotate the save fails after the report.
            ("with a runtime error", " AUS > out.txt 2> err.txt", False, 2,
             told + b"\r\nRuntime error 002 at 0002:0006.\n"),
        ]
        for name, command, backup, code, output_file in cases:
            with self.subTest(name):
                self.write_record(self.dir, running)
                if backup:
                    self.write_record(self.dir, bytes(25), "KAVLOR.BAK")
                elif os.path.exists(self.path("KAVLOR.BAK")):
                    os.unlink(self.path("KAVLOR.BAK"))
                shown_code, shown = self.in_shell(shlex.quote(KAVLOR) + command,
                                                  fake_time="1995-01-03 09:00:00")
                self.assertEqual(shown_code, code)
                with open(self.path("out.txt"), "rb") as f:
                    self.assertEqual(f.read(), output_file)
                self.assertNotIn(b"Der Computer", shown)
                self.assertNotIn(b"Runtime error", shown)
                if not backup:
                    with open(self.path("err.txt"), "rb") as f:
                        self.assertEqual(f.read(),
                                         b"kavlor: KAVLOR.BAK: No such file or directory\n")

    def test_a_question_stays_on_the_terminal_while_the_report_is_redirected(self):
        self.store(record_bytes("a", 18, 0, 0, 3, 1, 1995))
        code, output = self.in_shell(shlex.quote(KAVLOR) + " AUS > out.txt",
                                     fake_time="1995-01-03 17:00:00", keys="n\r\r19.30\r")
        self.assertEqual(code, 0)
        screen = Screen(output)
        self.assertEqual([screen.row(n) for n in range(1, 10)],
                         ["", "Ist es jetzt wirklich: 17:00:00 am 3.1.1995 ?",
                          "Geben Sie \"J\" oder \"N\" ein: n", "",
                          "Bitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.",
                          "Neues Datum (TT.MM.JJ):", "", "Neue Uhrzeit (HH.MM.SS): 19.30",
                          "[exit 0]"])
        self.assertEqual(output.count(b"\a"), 1)  # the question's bell, on the terminal
        with open(self.path("out.txt"), "rb") as f:
            self.assertEqual(f.read(), b"\r\n\r\nDer Computer war seit 18:00.00 in Betrieb.\r\n\r\n"
                             b"Das sind nur 1 Stunde und 30 Minuten !\r\n\r\n\r\n"
                             b"Bis jetzt insgesamt 1.5 Betriebsstunden.\r\n\r\n")

    def test_clock_dialog_without_the_right_to_set_the_clock(self):
        self.store(record_bytes("a", 18, 0, 0, 3, 1, 1995))
        code, output = self.kavlor(["AUS"], fake_time="1995-01-03 17:00:00", keys="n\r\r19.30\r")
        self.assertEqual(code, 0)
        screen = Screen(output)
        self.assertEqual([screen.row(n) for n in range(3, 17)],
                         ["Der Computer war seit 18:00.00 in Betrieb.", "",
                          "Ist es jetzt wirklich: 17:00:00 am 3.1.1995 ?",
                          "Geben Sie \"J\" oder \"N\" ein: n", "",
                          "Bitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.",
                          "Neues Datum (TT.MM.JJ):", "", "Neue Uhrzeit (HH.MM.SS): 19.30", "",
                          "Das sind nur 1 Stunde und 30 Minuten !", "", "",
                          "Bis jetzt insgesamt 1.5 Betriebsstunden."])
        self.assertEqual(output.count(b"\a"), 1)
        self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"),
                         record_bytes("l", 19, 30, 0, 3, 1, 1995, bytes([0x81, 0, 0, 0, 0, 0x40])))

    def lock_is_free(self):
        """Whether another writer could take the lock now."""
        fd = os.open(self.path("KAVLOR.SPR"), os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False
        finally:
            os.close(fd)

    def test_only_a_run_that_will_save_keeps_the_lock_through_the_clock_question(self):
        for command, keeps in (("AN", False), ("AUS", True)):
            with self.subTest(command=command):
                self.store(record_bytes("a", 18, 0, 0, 3, 1, 1995))
                child = kavtest.spawn("kavlor", [command], cwd=self.dir, fake_time="1995-01-03 17:00:00")
                child.expect("ein: ")
                self.assertEqual(self.lock_is_free(), not keeps)
                kavtest.send_keys(child, "J\r")
                code, _ = kavtest.finish(child)
                self.assertEqual(code, 1)

    def test_running_periods_over_summer_time_changes(self):
        berlin = {"TZ": "Europe/Berlin", "FAKETIME_FMT": "%s"}
        # 8:00 the day before the clocks went forward; now 8:00 CEST: 23 real hours.
        self.store(record_bytes("a", 8, 0, 0, 28, 3, 2026))
        child = kavtest.spawn("kavlor", ["AUS"], cwd=self.dir, fake_time="1774764000", extra_env=berlin)
        code, output = kavtest.finish(child)
        self.assertEqual(code, 0, output)
        self.assertIn("Das sind glatte 23 Stunden !", screen_text(output))
        self.assertIn("Bis jetzt insgesamt 23.0 Betriebsstunden.", screen_text(output))

        # The boot service has no terminal to ask on: a clock question would end the run.
        cases = [  # stored event, clock (epoch seconds), sentence, time stored at the end
            # 2:30 CEST before the clocks went back; now 2:10 CET, 40 minutes later.
            ((2, 30), "1792890600", b"Das sind nur 40 Minuten !", (2, 10)),
            # 1:50 CEST; now 2:40 CEST, the first pass of the repeated hour: the
            # clock's reading knows which pass it is.
            ((1, 50), "1792888800", b"Das sind nur 50 Minuten !", (2, 40)),
        ]
        for (hour, minute), clock, sentence, (now_hour, now_minute) in cases:
            with self.subTest(clock=clock):
                self.store(record_bytes("a", hour, minute, 0, 25, 10, 2026))
                done = subprocess.run([KAVLOR, "AUS"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                      capture_output=True, start_new_session=True, timeout=15,
                                      env=kavtest.environment(clock, extra=berlin))
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertIn(sentence, done.stdout)
                self.assertNotIn(b"Ist es jetzt wirklich", done.stdout)
                self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT")[:14],
                                 record_bytes("l", now_hour, now_minute, 0, 25, 10, 2026)[:14])

    def test_exit_codes_as_the_shell_sees_them(self):
        cases = [
            ("AN", record_bytes("a", 8, 0, 0, 3, 1, 1995), None, 0),
            ("AUS", record_bytes("l", 8, 0, 0, 3, 1, 1995), None, 4),
            ("AN", record_bytes("A", 8, 0, 0, 3, 1, 1995), None, 3),
            ("", record_bytes("a", 8, 0, 0, 3, 1, 1995), None, 2),
            ("AUS", record_bytes("a", 8, 0, 0, 4, 1, 1995), "J\r", 1),
            ("AUS", record_bytes("a", 8, -1, 0, 3, 1, 1995), None, 201),
        ]
        for command, record, keys, expected in cases:
            with self.subTest(command=command, expected=expected):
                self.store(record)
                code, output = self.in_shell(shlex.quote(KAVLOR) + " " + command, keys=keys)
                self.assertEqual(code, expected, output)
                if expected != 0:
                    self.assertEqual(self.read_bytes(self.dir, "KAVLOR.DAT"), record)
                if expected in (1, 3, 4):
                    self.assertIn(DATA_FILE_ERROR, screen_text(output))


if __name__ == "__main__":
    unittest.main()
