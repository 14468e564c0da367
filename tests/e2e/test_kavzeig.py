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


def run_with_errors(args, cwd=None, fake_time=None, prefix=(), **kwargs):
    """kavzeig without a terminal: (exit code, standard output, standard error, elapsed
    seconds)."""
    started = time.monotonic()
    result = subprocess.run(list(prefix) + [program("kavzeig")] + list(args), cwd=cwd,
                            env=environment(fake_time), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60, start_new_session=True, **kwargs)
    return result.returncode, result.stdout, result.stderr, time.monotonic() - started


def run(args, cwd=None, fake_time=None, prefix=(), **kwargs):
    """kavzeig without a terminal: (exit code, standard output, elapsed seconds)."""
    code, out, _, elapsed = run_with_errors(args, cwd, fake_time, prefix, **kwargs)
    return code, out, elapsed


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
        self.assertTrue(out.endswith(b"Stand vorher 1234.5, nachher 1239.0 Betriebsstunden mit "
                                     b"diesem Betrieb.\n"), out)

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
        # Nothing beside it: the temporary file was its own lock.
        self.assertEqual(sorted(os.listdir(target)), ["kavlor.prom"])
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(target, "kavlor.prom")).st_mode), 0o644)
        with open(os.path.join(target, "kavlor.prom"), "rb") as prom:
            written = prom.read()
        code, shown, _ = run(["METRIK", self.data], fake_time="2026-12-24 12:35:09")
        self.assertEqual(written, shown)
        self.assertIn(b"\nkavlor_operating_seconds 4460400.000\n", written)
        self.assertIn(b"\nkavlor_last_sign_of_life_timestamp_seconds 1798115700\n", written)

        before = self.snapshot()
        code, out, _ = run(["METRIK", "--ziel=" + self.path("missing") + "/", self.data])
        self.assertEqual((code, out), (0, b""))
        self.assertEqual(self.snapshot(), before)

    def metrics_into(self, target):
        """METRIK --ziel=target as root or whoever runs the tests:
        (exit code, standard output, standard error)."""
        result = subprocess.run([program("kavzeig"), "METRIK", "--ziel=" + target, self.data],
                                env=environment("2026-12-24 12:35:09"), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60, start_new_session=True)
        return result.returncode, result.stdout, result.stderr

    def test_a_target_of_any_length_gets_kavlor_prom_and_nothing_beside_it(self):
        _, shown, _ = run(["METRIK", self.data], fake_time="2026-12-24 12:35:09")
        for length in (68, 69, 78, 79, 80, 90):
            with self.subTest(length=length):
                name = "t%d-" % length
                name += "d" * (length - len(self.dir) - 2 - len(name))
                target = os.path.join(self.dir, name) + "/"
                self.assertEqual(len(target), length)
                os.mkdir(target)
                before = sorted(os.listdir(self.dir))
                self.assertEqual(self.metrics_into(target), (0, b"", b""))
                self.assertEqual(os.listdir(target), ["kavlor.prom"])
                self.assertEqual(self.read_bytes(target, "kavlor.prom"), shown)
                self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_a_target_without_its_slash_is_refused(self):
        target = self.path("textfile")
        os.mkdir(target)
        before = sorted(os.listdir(self.dir))
        code, out, err = self.metrics_into(target)
        self.assertEqual((code, out), (2, b""))
        self.assertEqual(err.decode(), "kavzeig: --ziel=%s: the target must end with \"/\"; "
                         "kavlor.prom not written\n" % target)
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        self.assertEqual(os.listdir(target), [])

    def test_a_lock_on_the_target_directory_stops_nothing_and_writers_take_turns(self):
        target = self.path("textfile") + "/"
        os.mkdir(target)
        _, shown, _ = run(["METRIK", self.data], fake_time="2026-12-24 12:35:09")
        # Anyone who may read a directory can lock it; METRIK locks no directory.
        held = os.open(target, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        started = time.monotonic()
        self.assertEqual(self.metrics_into(target), (0, b"", b""))
        self.assertLess(time.monotonic() - started, 2.0)
        # Many at once: each waits for the one before, none sees half a file.
        writers = [subprocess.Popen([program("kavzeig"), "METRIK", "--ziel=" + target, self.data],
                                    env=environment("2026-12-24 12:35:09"),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, start_new_session=True)
                   for _ in range(20)]
        for writer in writers:
            out, err = writer.communicate(timeout=60)
            self.assertEqual((writer.returncode, out, err), (0, b"", b""))
        self.assertEqual(os.listdir(target), ["kavlor.prom"])
        self.assertEqual(self.read_bytes(target, "kavlor.prom"), shown)

    @unittest.skipUnless(os.geteuid() == 0, "another user's lock needs root to set up")
    def test_a_users_lock_on_a_left_temporary_file_stops_nothing(self):
        # A run killed after the file got mode 0644 leaves it readable, so
        # lockable, by anyone.
        os.chmod(self.dir, 0o755)
        target = self.path("textfile") + "/"
        os.mkdir(target)
        left = os.path.join(target, "kavlor.prom.tmp")
        with open(left, "w") as f:
            f.write("killed\n")
        os.chmod(left, 0o644)
        holder = subprocess.Popen(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                   "--clear-groups", "--", "flock", "-s", left, "-c",
                                   "echo held; sleep 30"], stdout=subprocess.PIPE,
                                  start_new_session=True)
        self.addCleanup(holder.wait)
        self.addCleanup(os.killpg, holder.pid, 9)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        holder.stdout.close()
        started = time.monotonic()
        self.assertEqual(self.metrics_into(target), (0, b"", b""))
        # A second for a writer's sync, not the five of a lock held by another.
        self.assertLess(time.monotonic() - started, 3.0)
        self.assertEqual(os.listdir(target), ["kavlor.prom"])
        self.assertIn(b"\nkavlor_running 1\n", self.read_bytes(target, "kavlor.prom"))

    @unittest.skipUnless(os.geteuid() == 0, "a directory of user nobody needs root to make")
    def test_root_never_writes_through_a_link_that_a_user_swapped_in(self):
        # nobody owns P, may so swap P/D for a link, and tries it on root's R.
        parent, kept = self.path("P"), self.path("R")
        os.chmod(self.dir, 0o755)
        os.mkdir(parent)
        os.mkdir(os.path.join(parent, "D"))
        os.chown(parent, NOBODY, NOBODY)
        os.mkdir(kept, 0o700)
        with open(os.path.join(kept, "kavlor.prom"), "w") as secret:
            secret.write("root's\n")
        os.chmod(os.path.join(kept, "kavlor.prom"), 0o600)
        swap = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                               "--clear-groups", "--", "sh", "-c", 'rmdir "$0/D" && ln -s "$1" "$0/D"',
                               parent, kept], capture_output=True, timeout=20)
        self.assertEqual(swap.returncode, 0, swap.stderr)
        for target in (parent + "/D/", parent + "/D/sub/"):
            with self.subTest(target=target):
                code, out, err = self.metrics_into(target)
                self.assertEqual((code, out), (5, b""))
                self.assertEqual(err.decode(), "kavzeig: %s: open: a symbolic link on the way, "
                                 "not followed; kavlor.prom not written\n" % target)
                self.assertEqual(os.listdir(kept), ["kavlor.prom"])
                self.assertEqual(self.read_bytes(kept, "kavlor.prom"), b"root's\n")
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(kept, "kavlor.prom")).st_mode),
                                 0o600)


    def test_a_failed_run_leaves_standard_output_empty_without_a_pause(self):
        code, out, err, elapsed = run_with_errors(["VERLAUF", "--json", "/nonexistent/"])
        self.assertEqual((code, out), (2, b""))
        self.assertIn("Suchweg", err.decode("utf-8"))
        self.assertLess(elapsed, 2.0)

    def test_the_history_is_read_only_as_its_writers_would_open_it(self):
        log = self.path("KAVLOR.LOG")
        elsewhere = self.path("elsewhere")
        os.rename(log, elsewhere)
        os.chmod(self.dir, 0o755)
        cases = [("a symbolic link", lambda: os.symlink(elsewhere, log), os.remove,
                  b"not a regular file"),
                 ("a FIFO", lambda: os.mkfifo(log), os.remove, b"not a regular file"),
                 ("a directory", lambda: os.mkdir(log), os.rmdir, b"not a regular file"),
                 ("a further name", lambda: os.link(elsewhere, log), os.remove,
                  b"more than one name")]
        for what, make, undo, why in cases:
            make()
            code, out, err, _ = run_with_errors(["VERLAUF", "--json", self.data])
            undo(log)
            self.assertEqual(code, 9, what)
            self.assertEqual(json.loads(out)["history"]["access"], "unreadable", what)
            self.assertEqual(err, b"kavzeig: " + self.data.encode() + b"KAVLOR.LOG: open: " + why
                             + b"\n", what)
        # No permission to read it: unreadable, not missing.
        os.rename(elsewhere, log)
        os.chmod(log, 0)
        nobody = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
        code, out, err, _ = run_with_errors(["VERLAUF", self.data],
                                            prefix=nobody if os.geteuid() == 0 else ())
        self.assertEqual(code, 9)
        self.assertIn("Kein Verlauf: KAVLOR.LOG ist nicht lesbar.", out.decode("utf-8"))
        self.assertTrue(err.endswith(b"KAVLOR.LOG: open: Permission denied\n"), err)


if __name__ == "__main__":
    unittest.main()
