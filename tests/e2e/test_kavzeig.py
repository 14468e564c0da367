"""kavzeig on the real file system: reads while kavlor saves, no wait for
a writer, files left byte for byte, plain lines for a pipe, kavlor.prom."""

import fcntl
import json
import os
import stat
import subprocess
import time
import unittest
import zlib

from kavtest import TempDirTest, environment, program, record_bytes

NOBODY = 65534


def history_line(body):
    return body + " crc=%08x\n" % zlib.crc32(body.encode())


def run(args, cwd=None, fake_time=None, prefix=(), **kwargs):
    """kavzeig without a terminal: (exit code, standard output, elapsed seconds)."""
    started = time.monotonic()
    result = subprocess.run(list(prefix) + [program("kavzeig")] + list(args), cwd=cwd,
                            env=environment(fake_time), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60, start_new_session=True, **kwargs)
    return result.returncode, result.stdout, time.monotonic() - started


class KavzeigTest(TempDirTest):

    def setUp(self):
        super().setUp()
        self.data = self.dir + "/"
        record = record_bytes("a", 8, 5, 9, 24, 12, 2026, 1234.5)
        self.write_record(self.dir, record)
        self.write_record(self.dir, record, "KAVLOR.BAK")
        with open(self.path("KAVLOR.LOG"), "w") as log:
            log.write(history_line("2026-12-24T08:05:09+00:00 AN status=a total=1234.5000"))
        with open(self.path("KAVLOR.LEB"), "w") as sign:
            sign.write("2026-12-24 12:35:00 +00000 001798099200\n")

    def snapshot(self):
        """Every file of the directory: its bytes, inode, mode and times."""
        files = {}
        for name in sorted(os.listdir(self.dir)):
            status = os.stat(self.path(name))
            if not stat.S_ISREG(status.st_mode):
                continue
            files[name] = (self.read_bytes(self.dir, name), status.st_ino, status.st_mode,
                           status.st_mtime_ns, status.st_ctime_ns)
        return files

    def test_reads_while_kavlor_saves_never_see_a_half_written_state(self):
        self.write_record(self.dir, record_bytes("l", 8, 0, 0, 1, 1, 2020, 5.0))
        os.remove(self.path("KAVLOR.LOG"))  # as kavlor writes it, if it does
        saver = subprocess.Popen(
            ["sh", "-c", 'while :; do "$0" AN "$1"; "$0" AUS "$1"; done', program("kavlor"),
             self.data], env=environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(saver.wait)
        self.addCleanup(os.killpg, saver.pid, 9)
        seen = set()
        for _ in range(300):
            code, out, _ = run(["--json", self.data])
            self.assertEqual(code, 0, out)
            status = json.loads(out)
            self.assertIn(status["status"], ("a", "l"))
            self.assertEqual(status["running"], status["status"] == "a")
            self.assertGreaterEqual(status["total_hours"], 5.0)
            # Record and history read again until they are of one moment.
            if status["history"]["present"]:
                self.assertTrue(status["history"]["agrees_with_record"], status)
            seen.add(status["status"])
        self.assertEqual(seen, {"a", "l"}, "kavlor did not save while the reader read")

    def test_the_reader_never_waits_for_a_writer(self):
        held = os.open(self.path("KAVLOR.SPR"), os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        before = self.snapshot()
        code, out, elapsed = run([self.data])
        self.assertEqual(code, 0, out)
        self.assertLess(elapsed, 2.0)
        self.assertEqual(self.snapshot(), before)

    def test_a_lock_on_the_metrics_directory_does_not_stop_metrik(self):
        target = self.path("textfile")
        os.mkdir(target)
        held = os.open(target, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        code, out, elapsed = run(["METRIK", "--ziel=" + target + "/", self.data])
        self.assertEqual((code, out), (0, b""))
        self.assertLess(elapsed, 2.0)
        self.assertTrue(os.path.exists(os.path.join(target, "kavlor.prom")))

    def test_every_command_leaves_every_file_as_it_was_even_for_another_user(self):
        os.chmod(self.dir, 0o755)
        for name in os.listdir(self.dir):
            os.chmod(self.path(name), 0o444)
        before = self.snapshot()
        nobody = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
        for prefix in ((), nobody) if os.geteuid() == 0 else ((),):
            for args in ([], ["VERLAUF"], ["VERLAUF", "--tag", "--csv"], ["STAND", "--json"],
                         ["METRIK"]):
                # The real clock: libfaketime cannot share its state with another user.
                code, out, _ = run(args + [self.data], prefix=prefix)
                self.assertEqual(code, 0, (prefix, args, out))
                self.assertEqual(self.snapshot(), before, (prefix, args))

    def test_a_pipe_gets_plain_lines_in_the_locales_charset(self):
        code, out, _ = run([self.data], fake_time="2026-12-24 07:00:00")
        self.assertEqual(code, 0)
        self.assertEqual(out.decode("utf-8"),
                         "Der Computer ist seit dem 24.12.2026, 8:05.09 in Betrieb.\n"
                         "Die Uhr steht vor dem Einschalten: Dieser Betrieb z\u00e4hlt 0 Stunden.\n"
                         "Bis jetzt insgesamt 1234.5 Betriebsstunden.\n"
                         "Mit diesem Betrieb insgesamt 1234.5 Betriebsstunden.\n")
        code, out, _ = run(["verlauf", self.data], fake_time="2026-12-24 12:35:09")
        self.assertEqual(code, 0)
        self.assertNotIn(b"\r", out)
        self.assertNotIn(b"\x1b", out)
        self.assertTrue(out.endswith(b"Zusammen 4.5 Stunden.\n"), out)

    def test_help_and_version(self):
        code, out, _ = run(["--version"])
        self.assertEqual((code, out.split()[0]), (0, b"kavzeig"))
        code, out, _ = run(["--help"])
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(b"Aufruf: kavzeig [STAND]"), out)
        self.assertTrue(out.endswith(b"Mehr: man kavzeig\n"), out)

    def test_kavlor_prom_is_replaced_readable_and_nothing_without_its_directory(self):
        target = self.path("textfile")
        os.mkdir(target)
        code, out, _ = run(["METRIK", "--ziel=" + target + "/", self.data],
                           fake_time="2026-12-24 12:35:09", preexec_fn=lambda: os.umask(0o077))
        self.assertEqual((code, out), (0, b""))
        # Beside it only the lock of the writers of the directory, for them alone.
        self.assertEqual(sorted(os.listdir(target)), ["KAVLOR.SPR", "kavlor.prom"])
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(target, "KAVLOR.SPR")).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(target, "kavlor.prom")).st_mode), 0o644)
        with open(os.path.join(target, "kavlor.prom"), "rb") as prom:
            written = prom.read()
        code, shown, _ = run(["METRIK", self.data], fake_time="2026-12-24 12:35:09")
        self.assertEqual(written, shown)
        self.assertIn(b"\nkavlor_operating_seconds_total 4460400.000\n", written)
        self.assertIn(b"\nkavlor_last_sign_of_life_timestamp_seconds 1798115700\n", written)

        before = self.snapshot()
        code, out, _ = run(["METRIK", "--ziel=" + self.path("missing") + "/", self.data])
        self.assertEqual((code, out), (0, b""))
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
