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


def run(args, fake_time):
    env = environment(fake_time, extra={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    command = ["setpriv", "--bounding-set=-sys_time", "--", program("kavnach"), *args]
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=20)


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


if __name__ == "__main__":
    unittest.main()
