"""--help and --version of the programs, and the error priority that
lines carry when standard output is the journal's stream."""

import os
import subprocess
import time
import unittest

import kavtest
from kavtest import record_bytes

PROGRAMS = ("kavlor", "kavedit", "kavinit", "kavnach")
SWITCHED_OFF_1995 = record_bytes("l", 8, 5, 9, 3, 1, 1995)


def without_terminal(name, args, cwd, stdout, extra_env=None, stdin=subprocess.DEVNULL):
    """As under the service manager: a session of its own, so no controlling terminal."""
    started = time.monotonic()
    result = subprocess.run([kavtest.program(name)] + list(args), cwd=cwd, stdin=stdin,
                            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
                            env=kavtest.environment(extra=extra_env), timeout=20)
    return result, time.monotonic() - started


class HelpAndVersion(kavtest.TempDirTest):

    def test_answered_on_standard_output_before_anything_else(self):
        for name in PROGRAMS:
            for option, first_line in (("--help", f"Aufruf: {name} "), ("--version", f"{name} 1.")):
                with self.subTest(name=name, option=option):
                    # kavinit would otherwise ask and then end at the end of input.
                    result, seconds = without_terminal(name, [option], self.dir, subprocess.PIPE)
                    out = result.stdout.decode("utf-8")  # umlauts in the locale's charset
                    self.assertEqual(result.returncode, 0, out)
                    self.assertTrue(out.startswith(first_line), out)
                    self.assertTrue(out.endswith("\n") and "\r" not in out, repr(out))
                    self.assertLess(seconds, 2)  # no message pause
                    self.assertEqual(os.listdir(self.dir), [])
        result, _ = without_terminal("kavlor", ["--help"], self.dir, subprocess.PIPE)
        self.assertIn("man kavlor", result.stdout.decode())

    def test_only_as_the_first_parameter(self):
        os.mkdir(self.path("--HELP"))
        self.write_record(self.path("--HELP"), SWITCHED_OFF_1995)
        self.write_record(self.path("--HELP"), SWITCHED_OFF_1995, "KAVLOR.BAK")
        result, _ = without_terminal("kavlor", ["AN", "--help/"], self.dir, subprocess.PIPE)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Bis jetzt insgesamt 0.0 Betriebsstunden.", result.stdout)

    def test_help_on_a_raw_terminal_starts_every_line_at_the_left(self):
        child = kavtest.spawn("kavedit", ["--help"])
        code, output = kavtest.finish(child)
        self.assertEqual(code, 0)
        screen = kavtest.Screen(output)
        self.assertEqual(screen.row(1), "Aufruf: kavedit [VERZEICHNIS/]")
        self.assertEqual(screen.row(2), "        kavedit --help | --version")
        self.assertEqual(screen.row(3), "")
        self.assertTrue(screen.row(4).startswith("Zeigt den Satz"), screen.row(4))


class JournalPriority(kavtest.TempDirTest):
    """The output file stands in for the journal's stream: JOURNAL_STREAM
    names its device and inode, as the service manager does."""

    def run_to_journal(self, args, names_output=True, name="kavlor"):
        out = self.path("journal")
        with open(out, "wb") as f:
            named = os.fstat(f.fileno()) if names_output else os.stat(self.dir)
            stream = f"{named.st_dev}:{named.st_ino}"
            result, _ = without_terminal(name, args, self.dir, f, {"JOURNAL_STREAM": stream})
        with open(out, "rb") as f:
            data = f.read()
        # The journal stores a line ending in CR (an empty one too) as binary
        # data; a file keeps the console's CR LF.
        self.assertEqual(b"\r" in data, not names_output)
        return result.returncode, data.decode("utf-8").split("\n")

    def test_errors_carry_the_error_priority_and_reports_do_not(self):
        data = self.path("data") + "/"
        os.mkdir(data)
        self.write_record(data, SWITCHED_OFF_1995[:5])
        cases = (
            # arguments, exit code, the line that must carry the priority
            (["XYZ"], 2, "<3> Ung\u00fcltige Parameter !!!"),
            (["AN", data], 100, "<3>Runtime error 100 at 0001:0002."),
        )
        for args, code, marked in cases:
            with self.subTest(args=args):
                exit_code, lines = self.run_to_journal(args)
                self.assertEqual(exit_code, code, lines)
                self.assertTrue(any(line.startswith(marked) for line in lines), lines)
                self.assertEqual(sum("<3>" in line for line in lines), 1, lines)

        self.write_record(data, SWITCHED_OFF_1995)
        self.write_record(data, SWITCHED_OFF_1995, "KAVLOR.BAK")
        exit_code, lines = self.run_to_journal(["AN", data])
        self.assertEqual(exit_code, 0, lines)
        self.assertIn("Bis jetzt insgesamt 0.0 Betriebsstunden.", lines)
        self.assertFalse(any("<" in line for line in lines), lines)

    def test_the_cause_of_a_runtime_error_goes_to_standard_error(self):
        data = self.path("data") + "/"
        os.mkdir(data)
        self.write_record(data, SWITCHED_OFF_1995[:5])
        cause = f"kavlor: {data}KAVLOR.DAT: read: shorter than one record of 20 bytes"
        result, _ = without_terminal("kavlor", ["AN", data], self.dir, subprocess.PIPE)
        self.assertEqual(result.returncode, 100)
        self.assertEqual(result.stdout, b"Runtime error 100 at 0001:0002.\n")
        self.assertEqual(result.stderr.decode(), cause + "\n")
        # Under the service manager both streams are the journal's.
        out = self.path("journal")
        with open(out, "wb") as f:
            named = os.fstat(f.fileno())
            subprocess.run([kavtest.program("kavlor"), "AN", data], cwd=self.dir,
                           stdin=subprocess.DEVNULL, stdout=f, stderr=f, start_new_session=True,
                           env=kavtest.environment(
                               extra={"JOURNAL_STREAM": f"{named.st_dev}:{named.st_ino}"}),
                           timeout=20)
        with open(out, "rb") as f:
            lines = f.read().decode("utf-8").split("\n")
        self.assertEqual([line for line in lines if "<3>" in line],
                         ["<3>Runtime error 100 at 0001:0002.", "<3>" + cause])
    def test_kavnach_errors_carry_the_error_priority_and_its_lines_do_not(self):
        data = self.path("data") + "/"
        os.mkdir(data)
        self.write_record(data, record_bytes("a", 8, 0, 0, 3, 1, 1995))
        self.write_record(data, record_bytes("a", 8, 0, 0, 3, 1, 1995), "KAVLOR.BAK")
        os.symlink("KAVLOR.DAT", data + "KAVLOR.LEB")
        cases = (
            # arguments, exit code, the line that must carry the priority
            (["LEBT", data], 5, "<3>Runtime error 005 at 0020:0010."),
            (["LEBT", self.path("data")], 2, "<3> Ung\u00fcltiger Suchweg f\u00fcr KAVLOR.DAT !!!"),
        )
        for args, code, marked in cases:
            with self.subTest(args=args):
                exit_code, lines = self.run_to_journal(args, name="kavnach")
                self.assertEqual(exit_code, code, lines)
                self.assertTrue(any(line.startswith(marked) for line in lines), lines)
                self.assertEqual(sum("<3>" in line for line in lines), 1, lines)

        # Why nothing is booked is a plain line: a link is no sign of life.
        exit_code, lines = self.run_to_journal([data], name="kavnach")
        self.assertEqual(exit_code, 0, lines)
        self.assertIn("Nichts nachzubuchen: Es gibt kein Lebenszeichen (KAVLOR.LEB).", lines)
        self.assertFalse(any("<" in line for line in lines), lines)

    def test_a_question_without_a_terminal_ends_with_its_reason(self):
        data = self.path("data") + "/"
        os.mkdir(data)
        # The stored switch-on lies after the clock: kavlor would ask.
        self.write_record(data, record_bytes("a", 8, 0, 0, 3, 1, 2100))
        self.write_record(data, record_bytes("a", 8, 0, 0, 3, 1, 2100), "KAVLOR.BAK")
        # The errors name the cause: the question, then why it went unanswered.
        question = r"Ist es jetzt wirklich: \d+:\d\d:\d\d am \d+\.\d+\.\d{4} \?"
        reason = "Keine Tastatur: die Frage kann nicht beantwortet werden."
        exit_code, lines = self.run_to_journal(["AUS", data])
        self.assertEqual(exit_code, 255, lines)
        errors = [line for line in lines if "<3>" in line]
        self.assertEqual(len(errors), 2, lines)
        self.assertRegex(errors[0], "^<3>" + question + "$")
        self.assertEqual(errors[1], "<3>" + reason)

        result, _ = without_terminal("kavlor", ["AUS", data], self.dir, subprocess.PIPE)
        self.assertEqual(result.returncode, 255)
        self.assertRegex(result.stderr.decode(), "^" + question + "\n" + reason + "\n$")
        self.assertNotIn(b"Keine Tastatur", result.stdout)

    def test_inherited_variable_naming_another_stream_changes_nothing(self):
        exit_code, lines = self.run_to_journal(["XYZ"], names_output=False)
        self.assertEqual(exit_code, 2)
        self.assertIn(" Ung\u00fcltige Parameter !!!", "\n".join(lines))
        self.assertFalse(any("<3>" in line for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
