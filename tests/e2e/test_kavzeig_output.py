"""kavzeig's command line and its longest loop on the real programs: a
fault is one line on standard error at once, --help after a command,
and SIGTERM or SIGINT ending the sums of the widest span."""

import os
import signal
import subprocess
import time
import unittest

from kavtest import TempDirTest, environment, program, record_bytes


class KavzeigOutputTest(TempDirTest):

    def setUp(self):
        super().setUp()
        self.data = self.dir + "/"
        self.write_record(self.dir, record_bytes("l", 8, 0, 0, 24, 12, 2026, 10.0))

    def run_kavzeig(self, args):
        started = time.monotonic()
        result = subprocess.run([program("kavzeig")] + args, env=environment(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        return result, time.monotonic() - started

    def test_an_unknown_word_is_one_line_on_standard_error_at_once(self):
        for args, said in ((["VERLAU"], "Unbekannter Befehl \"VERLAU\""),
                           (["help"], "Unbekannter Befehl \"help\""),
                           (["-h"], "Unbekannte Option \"-h\""),
                           (["VERLAUF", "--json", self.dir], "endet nicht mit \"/\""),
                           (["VERLAUF", "--von=1.13.2026", self.data], "Kein Tag des Kalenders")):
            with self.subTest(args=args):
                result, seconds = self.run_kavzeig(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                error = result.stderr.decode("utf-8")
                self.assertTrue(error.startswith("kavzeig: ") and said in error, error)
                self.assertEqual(error.count("\n"), 1, error)
                self.assertLess(seconds, 2)  # no pause

    def test_help_after_a_command_and_dates_as_kavzeig_writes_them(self):
        result, _ = self.run_kavzeig(["VERLAUF", "--help"])
        self.assertEqual(result.returncode, 0)
        out = result.stdout.decode("utf-8")
        self.assertTrue(out.startswith("Aufruf: kavzeig VERLAUF"), out)
        self.assertIn("session_hours_sum", out)
        self.assertIn("für den laufenden", out)
        result, _ = self.run_kavzeig(["VERLAUF", "--von=1.3.2026", "--bis", "2026-3-31", "--json",
                                      self.data])
        self.assertEqual(result.returncode, 9, result.stderr)  # no history here
        self.assertIn(b'"from": "2026-03-01",\n  "to": "2026-03-31",', result.stdout)

    def test_sigterm_and_sigint_end_the_longest_loop(self):
        # Switched on in the record's earliest year: --tag gives 12.7
        # million days, which take seconds.
        self.write_record(self.dir, record_bytes("a", 8, 0, 0, 1, 1, -32768, 10.0))
        for sent, form in ((signal.SIGTERM, ["--json"]), (signal.SIGINT, ["--csv"]),
                           (signal.SIGTERM, [])):
            with self.subTest(signal=sent.name, form=form):
                child = subprocess.Popen([program("kavzeig"), "VERLAUF", "--tag"] + form +
                                         [self.data],
                                         env=environment(), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         start_new_session=True)
                time.sleep(0.5)
                self.assertIsNone(child.poll(), "ended before the signal")
                os.kill(child.pid, sent)
                started = time.monotonic()
                try:
                    out, error = child.communicate(timeout=5)
                finally:
                    child.kill()
                self.assertLess(time.monotonic() - started, 1.0)
                self.assertEqual(child.returncode, 255)
                # Nothing half-written on standard output; the break's mark
                # goes to standard error.
                self.assertEqual(out, b"")
                self.assertEqual(error, b"^C\n")


if __name__ == "__main__":
    unittest.main()
