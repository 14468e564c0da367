"""kavnach as the service runs it: no terminal, the clock fixed by
libfaketime (the boot-time clock left alone, so the boot seems to have
begun shortly before the fake moment)."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from kavtest import environment, fields, program, record_bytes


def run(args, fake_time, umask=0o022):
    env = environment(fake_time, extra={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    command = ["setpriv", "--bounding-set=-sys_time", "--", program("kavnach"), *args]
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=20, umask=umask)


def uptime():
    return time.clock_gettime(time.CLOCK_BOOTTIME)


class Booking(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kav-e2e-nach-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data = self.dir + "/"

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def test_sign_of_life_then_booking_after_a_power_cut(self):
        running = record_bytes("a", 8, 0, 0, 3, 1, 1995, 12.5)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(running)

        # The sign of life: the clock's time, the boot id and the time since boot.
        result = run(["lebt", self.data], "1995-01-03 16:00:00")
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        sign = self.file("KAVLOR.LEB").decode("ascii")
        self.assertEqual(len(sign), 97)
        self.assertRegex(sign, r"^KAV2 L 1995-01-03 16:00:0[01] \+00000 [0-9a-f-]{36} \d{12}\.\d{3} [0-9a-f]{8}\n$")
        with open("/proc/sys/kernel/random/boot_id", encoding="ascii") as f:
            self.assertEqual(sign.split()[5], f.read().strip())
        self.assertAlmostEqual(float(sign.split()[6]), uptime(), delta=3)

        # The next "boot" (the fake clock a night later): booked at the sign.
        result = run([self.data], "1995-01-04 07:00:00")
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, out)
        self.assertRegex(out, r"Das Ausschalten am 3\.1\.1995 um 16:00\.0[01] war nicht gemeldet und wurde "
                              r"nachgebucht\.\r?\n\r?\nDas sind glatte 8 Stunden !")
        self.assertIn("Bis jetzt insgesamt 20.5 Betriebsstunden.", out)
        status, values, hours = fields(self.file("KAVLOR.DAT"))
        self.assertEqual((status, values[3:], values[:2]), ("l", (3, 1, 1995), (16, 0)))
        self.assertAlmostEqual(hours, 20.5, delta=1 / 3600)
        self.assertEqual(self.file("KAVLOR.BAK"), running)

        # Nothing more to book; the record stays.
        booked = self.file("KAVLOR.DAT")
        result = run([self.data], "1995-01-04 07:00:05")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Nichts nachzubuchen: Der Computer ist nicht als in Betrieb protokolliert.", result.stdout)
        self.assertEqual(self.file("KAVLOR.DAT"), booked)

    def test_switch_on_in_this_boot_is_left_alone(self):
        # Switched on after the boot began (the fake clock starts it now).
        on = record_bytes("a", 6, 59, 0, 4, 1, 1995, 1.0)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(on)
        self.assertEqual(run(["LEBT", self.data], "1995-01-04 07:00:00").returncode, 0)
        result = run([self.data], "1995-01-04 07:00:10")
        self.assertEqual(result.returncode, 0)
        if uptime() > 70:
            expected = b"Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet."
        else:  # this machine booted less than a minute before the switch-on
            expected = b"Nichts nachzubuchen: Kein Lebenszeichen"
        self.assertIn(expected, result.stdout)
        self.assertEqual(self.file("KAVLOR.DAT"), on)


class SignOfLifeFile(unittest.TestCase):
    """KAVLOR.LEB on the real file system, as the timer writes it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kav-e2e-leb-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data = self.dir + "/"
        self.record = record_bytes("a", 8, 0, 0, 3, 1, 1995, 12.5)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            with open(self.path(name), "wb") as f:
                f.write(self.record)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_a_new_file_is_0644_less_the_umask(self):
        for umask, mode in ((0o000, 0o644), (0o022, 0o644), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                if os.path.exists(self.path("KAVLOR.LEB")):
                    os.remove(self.path("KAVLOR.LEB"))
                result = run(["LEBT", self.data], "1995-01-03 16:00:00", umask=umask)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(os.stat(self.path("KAVLOR.LEB")).st_mode & 0o7777, mode)

    def test_a_link_in_its_place_is_refused_and_changes_no_file(self):
        outside = tempfile.mkdtemp(prefix="kav-e2e-victim-")
        self.addCleanup(shutil.rmtree, outside, True)
        victim = os.path.join(outside, "victim")
        cases = (
            ("symbolic link to KAVLOR.DAT", lambda: os.symlink("KAVLOR.DAT", self.path("KAVLOR.LEB")),
             b"Runtime error 005 at 0020:0010.\n"),
            ("symbolic link out of the directory", lambda: os.symlink(victim, self.path("KAVLOR.LEB")),
             b"Runtime error 005 at 0020:0010.\n"),
            ("hard link of KAVLOR.BAK", lambda: os.link(self.path("KAVLOR.BAK"), self.path("KAVLOR.LEB")),
             b"Runtime error 005 at 0020:0011.\n"),
        )
        for what, plant, line in cases:
            with self.subTest(what):
                with open(victim, "wb") as f:
                    f.write(b"someone else's file, longer than a sign of life's line\n")
                plant()
                try:
                    result = run(["LEBT", self.data], "1995-01-03 16:00:00")
                    self.assertEqual((result.returncode, result.stdout), (5, line))
                    for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
                        with open(self.path(name), "rb") as f:
                            self.assertEqual(f.read(), self.record, name)
                    with open(victim, "rb") as f:
                        self.assertTrue(f.read().startswith(b"someone else's"))
                finally:
                    os.remove(self.path("KAVLOR.LEB"))

    def test_a_directory_without_its_slash_leaves_no_file_beside_it(self):
        result = run(["LEBT", self.dir], "1995-01-03 16:00:00")
        self.assertEqual(result.returncode, 2)
        self.assertFalse(os.path.lexists(self.dir + "KAVLOR.LEB"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["KAVLOR.BAK", "KAVLOR.DAT"])


if __name__ == "__main__":
    unittest.main()
