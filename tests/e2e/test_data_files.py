"""The data files on real directories, as users meet them: odd files, links,
owners, permissions, a full disk, case, several runs at once, kills."""

import base64
import fcntl
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest
import zlib

import kavtest
from kavtest import TempDirTest, record_bytes

KAVLOR = kavtest.program("kavlor")
KAVINIT = kavtest.program("kavinit")
NOBODY = 65534
RUNNING = record_bytes("a", 8, 5, 9, 3, 1, 1995)
BACKUP = record_bytes("l", 7, 0, 0, 2, 1, 1995)
PATH_MESSAGE = " Ungültiger Suchweg für KAVLOR.DAT !!!"
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]


# Run as another user: takes every lock it can reach in the directory
# argv[1] (the directory, its parent, each file it can open), prints the
# names it holds, then keeps them argv[2] seconds.
HOLD_EVERY_LOCK = """
import fcntl, os, sys, time
directory = sys.argv[1]
held = []
paths = [directory, os.path.dirname(directory)] + [os.path.join(directory, n) for n in os.listdir(directory)]
for path in paths:
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        continue
    got = False
    for lock in (lambda: fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB),
                 lambda: fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)):
        try:
            lock()
            got = True
        except OSError:
            pass
    if got:
        held.append(os.path.basename(path))
print(" ".join(held), flush=True)
time.sleep(float(sys.argv[2]))
"""


def sanitized():
    """True for a build with AddressSanitizer, which needs far more address space."""
    with open(KAVLOR, "rb") as f:
        return b"__asan_init" in f.read()


def run(args, cwd, prefix=(), limit=None, timeout=20):
    """A program without a terminal; returns (exit code, standard output)."""
    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    done = subprocess.run(list(prefix) + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, env=kavtest.environment(), timeout=timeout,
                          start_new_session=True, preexec_fn=limited)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def status_of(record):
    return chr(record[1])


class DataFilesOnDiskTest(TempDirTest):

    def store(self, directory, data=RUNNING, backup=BACKUP):
        """New files each time: a killed save may leave the two names on one file."""
        os.makedirs(directory, exist_ok=True)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            if os.path.lexists(os.path.join(directory, name)):
                os.unlink(os.path.join(directory, name))
        self.write_record(directory, data)
        self.write_record(directory, backup, "KAVLOR.BAK")

    def temporaries(self, directory):
        return [n for n in os.listdir(directory) if ".tmp" in n]

    def test_a_fifo_or_a_device_as_the_data_file_ends_at_once(self):
        for name, make in (("fifo", None), ("zero", "zero")):
            with self.subTest(name):
                directory = self.path(name)
                os.mkdir(directory)
                if make:
                    os.symlink("/dev/zero", os.path.join(directory, "KAVLOR.DAT"))
                else:
                    os.mkfifo(os.path.join(directory, "KAVLOR.DAT"))
                started = time.monotonic()
                code, _ = run([KAVLOR, "AN", directory + "/"], self.dir, timeout=10)
                self.assertEqual(code, 2)
                self.assertLess(time.monotonic() - started, 5)

    def test_a_large_sparse_data_file_is_linked_not_read(self):
        if sanitized():
            self.skipTest("the sanitizer runtime needs more address space than the limit")
        directory = self.path("big")
        self.store(directory)
        data = os.path.join(directory, "KAVLOR.DAT")
        with open(data, "r+b") as f:
            f.truncate(400 * 1024 * 1024)
        before = os.stat(data)
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir, limit=300_000 * 1024)
        self.assertEqual(code, 0, output)
        backup = os.stat(os.path.join(directory, "KAVLOR.BAK"))
        self.assertEqual(backup.st_ino, before.st_ino)
        self.assertEqual(backup.st_size, 400 * 1024 * 1024)
        self.assertLess(backup.st_blocks * 512, 1024 * 1024)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")
        self.assertEqual(os.path.getsize(data), 20)

    def test_a_linked_data_file_stays_a_link(self):
        target_dir = self.path("real")
        self.store(target_dir)
        directory = self.path("log")
        os.mkdir(directory)
        os.symlink(os.path.join(target_dir, "KAVLOR.DAT"), os.path.join(directory, "KAVLOR.DAT"))
        self.write_record(directory, BACKUP, "KAVLOR.BAK")
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir)
        self.assertEqual(code, 0, output)
        self.assertTrue(os.path.islink(os.path.join(directory, "KAVLOR.DAT")))
        self.assertEqual(status_of(self.read_bytes(target_dir, "KAVLOR.DAT")), "l")
        self.assertEqual(self.read_bytes(directory, "KAVLOR.BAK"), RUNNING)
        self.assertEqual(self.temporaries(directory), [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to own files of another user")
    def test_files_of_another_owner_keep_it_after_a_save_as_root(self):
        directory = self.path("anna")
        self.store(directory)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            os.chown(os.path.join(directory, name), NOBODY, NOBODY)
            os.chmod(os.path.join(directory, name), 0o640)
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir)
        self.assertEqual(code, 0, output)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            entry = os.stat(os.path.join(directory, name))
            self.assertEqual((entry.st_uid, entry.st_gid, stat.S_IMODE(entry.st_mode)),
                             (NOBODY, NOBODY, 0o640), name)
        # And that user can go on.
        os.chmod(self.dir, 0o755)
        code, output = run([KAVLOR, "AN", directory + "/"], self.dir, prefix=AS_NOBODY)
        self.assertEqual(code, 0, output)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_writable_files_in_a_read_only_directory_are_saved_in_place(self):
        os.chmod(self.dir, 0o755)
        directory = self.path("shared")
        self.store(directory)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            os.chmod(os.path.join(directory, name), 0o666)
        os.chmod(directory, 0o755)  # root's: nobody may not create or rename here
        inode = os.stat(os.path.join(directory, "KAVLOR.DAT")).st_ino
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir, prefix=AS_NOBODY)
        self.assertEqual(code, 0, output)
        self.assertEqual(os.stat(os.path.join(directory, "KAVLOR.DAT")).st_ino, inode)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")
        self.assertEqual(self.read_bytes(directory, "KAVLOR.BAK"), RUNNING)
        # No anchor where no file may be made: the periods are the wall clock's.
        self.assertEqual(sorted(os.listdir(directory)), ["KAVLOR.BAK", "KAVLOR.DAT"])
        # kavinit, too, writes both where it may not create a file.
        child = kavtest.pexpect.spawn(AS_NOBODY[0], AS_NOBODY[1:] + [KAVINIT, directory + "/"],
                                      env=kavtest.environment(), timeout=15)
        child.expect("J/N")
        child.send("J")
        self.assertEqual(kavtest.finish(child)[0], 0)
        self.assertEqual(os.stat(os.path.join(directory, "KAVLOR.DAT")).st_ino, inode)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.BAK")), "a")
        self.assertEqual(self.read_bytes(directory, "KAVLOR.DAT"), self.read_bytes(directory, "KAVLOR.BAK"))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_backup_of_another_owner_in_a_sticky_directory_is_written_in_place(self):
        os.chmod(self.dir, 0o755)
        directory = self.path("shared")
        self.store(directory)
        os.chown(os.path.join(directory, "KAVLOR.DAT"), NOBODY, NOBODY)
        os.chmod(os.path.join(directory, "KAVLOR.BAK"), 0o666)  # root's, writable by all
        os.chmod(directory, 0o1777)
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir, prefix=AS_NOBODY)
        self.assertEqual(code, 0, output)
        backup = os.stat(os.path.join(directory, "KAVLOR.BAK"))
        self.assertEqual((backup.st_uid, backup.st_nlink), (0, 1))
        self.assertEqual(self.read_bytes(directory, "KAVLOR.BAK"), RUNNING)
        self.assertEqual(os.stat(os.path.join(directory, "KAVLOR.DAT")).st_uid, NOBODY)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")
        self.assertEqual(sorted(os.listdir(directory)), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_traverse_only_parent_works_in_the_real_case(self):
        os.chmod(self.dir, 0o755)
        directory = self.path("home", "anna", "log")
        os.makedirs(directory)
        os.chown(directory, NOBODY, NOBODY)
        for parent in (self.path("home"), self.path("home", "anna")):
            os.chmod(parent, 0o711)
        child = kavtest.pexpect.spawn(AS_NOBODY[0], AS_NOBODY[1:] + [KAVINIT, directory + "/"],
                                      env=kavtest.environment(), timeout=15)
        child.expect("J/N")
        child.send("J")
        code, _ = kavtest.finish(child)
        self.assertEqual(code, 0)
        code, output = run([KAVLOR, "AN", directory + "/"], self.dir, prefix=AS_NOBODY)
        self.assertEqual(code, 0, output)
        self.assertIn("bereits", output)

    def test_a_full_two_file_disk_still_saves(self):
        # Two pages: one for each file, none left over.
        mount = self.path("tiny")
        os.mkdir(mount)
        script = ('mount -t tmpfs -o size=8k,nr_inodes=16 kavtest "$1" || exit 77\n'
                  'echo "$2" | base64 -d > "$1/KAVLOR.DAT" && echo "$3" | base64 -d > "$1/KAVLOR.BAK" || exit 78\n'
                  '[ "$(stat -f -c %a "$1")" = 0 ] || exit 79\n'
                  '"$4" AUS "$1/" > /dev/null; code=$?\n'
                  'base64 -w0 "$1/KAVLOR.DAT"; echo; base64 -w0 "$1/KAVLOR.BAK"; echo; ls "$1"; exit $code\n')
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", mount,
                               base64.b64encode(RUNNING).decode(), base64.b64encode(BACKUP).decode(), KAVLOR],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                              start_new_session=True, env=kavtest.environment())
        if done.returncode == 77 or (done.returncode == 1 and b"unshare" in done.stderr):
            self.skipTest("no private mount namespace here: " + done.stderr.decode(errors="replace"))
        lines = done.stdout.decode().split()
        self.assertNotIn(done.returncode, (78, 79), "the tiny file system was not full")
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        self.assertEqual(status_of(base64.b64decode(lines[0])), "l")
        self.assertEqual(base64.b64decode(lines[1]), RUNNING)
        self.assertEqual(lines[2:], ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])

    def test_the_directory_as_given_wins_over_one_in_capitals(self):
        mine = self.path("S", "anna")
        planted = self.path("S", "ANNA")
        self.store(mine)
        self.store(planted, data=record_bytes("a", 1, 0, 0, 1, 1, 1990))
        code, output = run([KAVLOR, "AUS", "S/anna/"], self.dir)
        self.assertEqual(code, 0, output)
        self.assertEqual(status_of(self.read_bytes(mine, "KAVLOR.DAT")), "l")
        self.assertEqual(self.read_bytes(planted, "KAVLOR.DAT"), record_bytes("a", 1, 0, 0, 1, 1, 1990))

    def test_simultaneous_switch_offs_are_one_after_the_other(self):
        directory = self.path("log")
        self.store(directory)
        runs = [subprocess.Popen([KAVLOR, "AUS", directory + "/"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=kavtest.environment(),
                                 start_new_session=True) for _ in range(12)]
        codes = sorted(r.wait(timeout=60) for r in runs)
        for r in runs:
            r.stdout.close()
        self.assertEqual(codes, [0] + [4] * 11)
        self.assertEqual(self.read_bytes(directory, "KAVLOR.BAK"), RUNNING)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")

    def hold_writers_lock(self, directory):
        """The lock as another writer holds it; the descriptor."""
        held = os.open(os.path.join(directory, "KAVLOR.SPR"), os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        return held

    def test_a_writer_waits_for_another_writer_as_long_as_it_holds_the_lock(self):
        directory = self.path("log")
        self.store(directory)
        held = self.hold_writers_lock(directory)
        waiting = subprocess.Popen([KAVLOR, "AUS", directory + "/"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, env=kavtest.environment(), start_new_session=True)
        time.sleep(0.5)
        self.assertIsNone(waiting.poll())
        started = time.monotonic()
        waiting.send_signal(signal.SIGTERM)
        output = waiting.communicate(timeout=10)[0].decode()
        self.assertLess(time.monotonic() - started, 1)
        self.assertEqual(waiting.returncode, 255, output)
        self.assertEqual(self.read_bytes(directory, "KAVLOR.DAT"), RUNNING)
        # Longer than the five seconds a lock anyone could take was waited for.
        waiting = subprocess.Popen([KAVLOR, "AUS", directory + "/"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, env=kavtest.environment(), start_new_session=True)
        time.sleep(6)
        self.assertIsNone(waiting.poll())
        fcntl.flock(held, fcntl.LOCK_UN)
        output = waiting.communicate(timeout=10)[0].decode()
        self.assertEqual(waiting.returncode, 0, output)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_no_lock_a_user_can_take_delays_an_event(self):
        directory = self.path("log")
        self.store(directory)
        os.chmod(self.dir, 0o755)
        os.chmod(directory, 0o755)  # as the package makes /var/lib/kavlor
        with open(os.path.join(directory, "KAVLOR.LOG"), "w"):
            pass
        with open(os.path.join(directory, "KAVLOR.SPR"), "w"):
            pass
        os.chmod(os.path.join(directory, "KAVLOR.SPR"), 0o600)  # as the writers leave it
        nach = ["setpriv", "--bounding-set=-sys_time", "--", kavtest.program("kavnach")]
        monotonic = {"FAKETIME_DONT_FAKE_MONOTONIC": "1"}

        def event(args, fake_time, prefix=()):
            started = time.monotonic()
            done = subprocess.run(list(prefix) + args + [directory + "/"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                  capture_output=True, env=kavtest.environment(fake_time, extra=monotonic),
                                  timeout=30, start_new_session=True)
            return done.returncode, done.stdout.decode("utf-8", "replace"), time.monotonic() - started

        self.assertEqual(event(nach + ["LEBT"], "1995-01-03 16:00:00")[0], 0)
        # Every lock that user can reach: the directory, its parent and every
        # file it can open, flock and POSIX locks alike, for longer than a
        # run ever waited.
        # The system's interpreter: the test's own may lie where that user cannot go.
        python = shutil.which("python3", path="/usr/bin:/bin")
        if python is None:
            self.skipTest("no python3 in /usr/bin or /bin for another user")
        holder = subprocess.Popen(AS_NOBODY + [python, "-c", HOLD_EVERY_LOCK, directory, "20"],
                                  stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        held = holder.stdout.readline().decode().split()
        self.assertIn("log", held)
        self.assertIn("KAVLOR.DAT", held)
        self.assertNotIn("KAVLOR.SPR", held)
        for args, fake_time, status in ((nach, "1995-01-04 07:00:00", "l"),
                                        ([KAVLOR, "AN"], "1995-01-04 07:01:00", "a"),
                                        ([KAVLOR, "AUS"], "1995-01-04 08:00:00", "l")):
            before = self.read_bytes(directory, "KAVLOR.DAT")
            code, output, elapsed = event(args, fake_time)
            self.assertEqual(code, 0, output)
            self.assertLess(elapsed, 3, output)
            self.assertNotEqual(self.read_bytes(directory, "KAVLOR.DAT"), before)
            self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), status)
        self.assertIsNone(holder.poll(), "the holder let go before the events")
        with open(os.path.join(directory, "KAVLOR.LOG")) as log:
            self.assertEqual([line.split()[1] for line in log], ["NACH", "AN", "AUS"])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_reader_parsing_a_large_history_does_not_delay_a_writer(self):
        directory = self.path("log")
        self.store(directory)
        os.chmod(self.dir, 0o755)
        os.chmod(directory, 0o755)
        with open(os.path.join(directory, "KAVLOR.LOG"), "w") as log:
            body = "1995-01-02T07:00:00+00:00 AN status=a total=0.0000"
            line = body + " crc=%08x\n" % zlib.crc32(body.encode())
            log.write(line * 1_000_000)
        reader = subprocess.Popen(AS_NOBODY + [kavtest.program("kavzeig"), "VERLAUF", directory + "/"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                  env=kavtest.environment(), start_new_session=True)
        self.addCleanup(reader.wait)
        self.addCleanup(reader.kill)
        time.sleep(0.3)  # reading or parsing by now
        started = time.monotonic()
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir)
        elapsed = time.monotonic() - started
        self.assertEqual(code, 0, output)
        self.assertEqual(status_of(self.read_bytes(directory, "KAVLOR.DAT")), "l")
        self.assertIsNone(reader.poll(), "the reader was done before the save; make the history longer")
        self.assertLess(elapsed, 2, output)

    def test_a_save_syncs_the_new_file_and_the_directory_after_each_rename(self):
        # The syncs themselves, seen in the system calls: no double can miss one.
        directory = self.path("log")
        self.store(directory)
        trace = self.path("trace")
        traced = "trace=pwrite64,fsync,fdatasync,syncfs,sync,link,linkat,rename,renameat,renameat2"
        # The leak check cannot run under a tracer.
        quiet = ("env", "ASAN_OPTIONS=detect_leaks=0") if sanitized() else ()
        code, output = run(["strace", "-f", "-qq", "-y", "-o", trace, "-e", traced,
                            KAVLOR, "AUS", directory + "/"], self.dir, prefix=quiet)
        self.assertEqual(code, 0, output)
        call = re.compile(r'^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)')
        steps = []
        with open(trace, encoding="utf-8") as f:
            for line in f:
                found = call.match(line)
                if not found:
                    continue
                name, arguments, result = found.groups()
                if name == "pwrite64" and "KAVLOR.LOG" in arguments:
                    self.assertGreater(int(result), 20, line)  # the history's line
                else:
                    written = "97" if "KAVLOR.ANK" in arguments else "20"
                    self.assertEqual(result, "0" if name != "pwrite64" else written, line)
                if name.startswith("link"):
                    steps.append("link " + " ".join(re.findall(r'"([^"]+)"', arguments)))
                elif name.startswith("rename"):
                    steps.append("rename " + " ".join(re.findall(r'"([^"]+)"', arguments)))
                else:
                    descriptor = re.match(r"\d+<([^>]*)>", arguments)
                    self.assertIsNotNone(descriptor, line)
                    target = descriptor.group(1)
                    what = "directory" if target == os.path.realpath(directory) else os.path.basename(target)
                    steps.append(("write " if name == "pwrite64" else "sync ") + what)
        self.assertEqual(steps, ["link KAVLOR.DAT KAVLOR.BAK.tmp",
                                 "rename KAVLOR.BAK.tmp KAVLOR.BAK",
                                 "sync directory",
                                 "write KAVLOR.DAT.tmp",
                                 "sync KAVLOR.DAT.tmp",
                                 "rename KAVLOR.DAT.tmp KAVLOR.DAT",
                                 "sync directory",
                                 "write KAVLOR.LOG",
                                 "sync KAVLOR.LOG",
                                 "sync directory",
                                 # The anchor after the save; a switch-off's is not synced.
                                 "write KAVLOR.ANK"])

    def test_killed_runs_leave_no_temporary_file_behind_the_next_save(self):
        directory = self.path("log")
        os.mkdir(directory)
        rng = random.Random(9)
        for _ in range(60):
            self.store(directory)
            child = subprocess.Popen([KAVLOR, "AUS", directory + "/"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, env=kavtest.environment(),
                                     start_new_session=True)
            time.sleep(rng.uniform(0, 0.004))
            child.kill()
            child.wait()
            data = self.read_bytes(directory, "KAVLOR.DAT")
            self.assertIn(status_of(data), "al")
        # Whatever the kills left, and a leftover with eight more characters.
        self.write_record(directory, BACKUP, "KAVLOR.BAK.tmp")
        self.write_record(directory, BACKUP, "KAVLOR.DAT.tmp0a1b2c3d")
        self.store(directory)
        code, output = run([KAVLOR, "AUS", directory + "/"], self.dir)
        self.assertEqual(code, 0, output)
        self.assertEqual(sorted(os.listdir(directory)), ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])


if __name__ == "__main__":
    unittest.main()
