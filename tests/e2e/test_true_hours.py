"""The hours the log adds against the hours the machine truly ran, when the
wall clock is wrong, set during a session or repeats an hour, after a
failed start and for a log made while a machine image was built.

Each row lives through its boots on a simulated machine (kavmachine): the
real programs, with the wall clock from libfaketime and the boot-time clock
and boot id from namespaces. Run with --table to print what each row adds.
"""

import calendar
import os
import re
import shutil
import sys
import tempfile
import unittest

import kavmachine
from kavtest import record_bytes

HOUR = 3600.0
# The moment the clock of a machine that lost it starts from.
RESET_CLOCK = calendar.timegm((2000, 1, 1, 0, 0, 0))
MONDAY = calendar.timegm((2026, 3, 2, 8, 0, 0))
# Summer time ends: 3:00 CEST becomes 2:00 CET at 1:00 UTC.
AUTUMN = calendar.timegm((2026, 10, 25, 1, 29, 0))
TOTAL = 100.0
INTERVAL = 600  # seconds between two signs of life


def switched_off(m):
    """The log as the last shutdown left it: off the evening before."""
    with open(os.path.join(m.dir, "KAVLOR.DAT"), "wb") as f:
        f.write(record_bytes("l", 17, 0, 0, 1, 3, 2026, TOTAL))
    shutil.copy(os.path.join(m.dir, "KAVLOR.DAT"), os.path.join(m.dir, "KAVLOR.BAK"))


def clock_set_after_boot(error=0.0, reads=None):
    """Boots `error` seconds off (or reading `reads`), the time service sets
    the clock five minutes later, switched off five hours after the
    switch-on."""
    def row(m):
        switched_off(m)
        m.boot(clock_error=error if reads is None else reads - m.now)
        m.advance(30)
        m.start_service()
        m.run_for(300)
        m.set_clock(0)
        m.run_for(5 * HOUR - 300)
        m.shut_down()
    return row


def stepped_back(m):
    """Set back two hours half an hour into a session, off an hour after the
    switch-on; the next day a session of five and a half hours."""
    switched_off(m)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(HOUR / 2)
    m.set_clock(-2 * HOUR)
    m.run_for(HOUR / 2)
    m.shut_down()
    m.advance(26.5 * HOUR)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(5.5 * HOUR)
    m.shut_down()


def cut_then_reset_clock(m):
    """A power cut; the next boot starts with a reset clock, the
    administrator sets it and starts the service where it failed."""
    switched_off(m)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(8 * HOUR + 0.6 * INTERVAL)
    m.power_off()
    m.advance(20 * HOUR)
    m.boot(clock_error=RESET_CLOCK - m.now)
    m.advance(30)
    m.start_service()
    m.run_for(300)
    m.set_clock(0)
    if not m.service_active:
        m.start_service()
    m.run_for(2 * HOUR - 300)
    m.shut_down()


def machine_image(m):
    """The log is made while an image is built on another machine, whose
    boot began days before; the image first boots a month later and is
    switched off ten seconds after the switch-on."""
    m.boot()
    m.booted_at -= 5 * 24 * HOUR
    result = m.kavinit()
    if result.code != 0:
        raise AssertionError(m.journal())
    m.power_off()
    m.advance(31 * 24 * HOUR)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(10)
    m.shut_down()


def repeated_hour(m):
    """Switched on at 2:29.30 in the second pass of the repeated hour, off
    50 minutes later."""
    switched_off(m)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(50 * 60)
    m.shut_down()


def repeated_hour_cut(m):
    """As above, but the power is cut; booked at the next boot, which runs
    ten minutes."""
    switched_off(m)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(50 * 60 + 1)
    m.power_off()
    m.advance(HOUR)
    m.boot()
    m.advance(30)
    m.start_service()
    m.run_for(600)
    m.shut_down()


# name, scenario, true start, time zone, whether a power cut is booked,
# what the one notice line of the row says: the clock set forward (+) or
# back (-) by so many seconds, or the words of the line
ROWS = [
    ("reset_clock_set_after_boot", clock_set_after_boot(reads=RESET_CLOCK), MONDAY, "UTC", False,
     MONDAY - RESET_CLOCK),
    ("three_hours_behind_set_after_boot", clock_set_after_boot(-3 * HOUR), MONDAY, "UTC", False,
     3 * HOUR),
    ("three_hours_ahead_set_after_boot", clock_set_after_boot(3 * HOUR), MONDAY, "UTC", False,
     -3 * HOUR),
    ("stepped_back_in_a_session", stepped_back, MONDAY, "UTC", False, -2 * HOUR),
    ("power_cut_then_reset_clock_and_recovery", cut_then_reset_clock, MONDAY, "UTC", True,
     MONDAY + 30 + 28 * HOUR + 0.6 * INTERVAL - RESET_CLOCK),
    ("made_in_a_machine_image", machine_image, MONDAY, "UTC", False,
     "Kein Lebenszeichen seit diesem Einschalten: das Ausschalten ist beim Einschalten gebucht, "
     "mit 0 Stunden."),
    ("switched_on_in_the_repeated_hour", repeated_hour, AUTUMN, "Europe/Berlin", False, None),
    ("power_cut_after_the_repeated_hour", repeated_hour_cut, AUTUMN, "Europe/Berlin", True, None),
]
CLOCK_SET = re.compile("^Die Uhr wurde w\u00e4hrend des Betriebs um (\\d+):(\\d\\d)\\.(\\d\\d) Stunden "
                       "(vorgestellt|zur\u00fcckgestellt); gez\u00e4hlt ist die Zeit, die der Computer lief\\.$")


def live(directory, row):
    """Runs a row; gives (hours added, hours truly run, the machine)."""
    _, scenario, start, zone, _, _ = row
    m = kavmachine.Machine(directory, start, zone, INTERVAL)
    scenario(m)
    before = 0.0 if scenario is machine_image else TOTAL
    return m.total() - before, m.truly_run / HOUR, m


class TrueHours(unittest.TestCase):
    """Every row adds the hours truly run, within 2 s; a power cut costs at
    most the interval of the sign of life and 5 s more."""

    def setUp(self):
        why = kavmachine.available()
        if why:
            self.skipTest(why)
        self.dir = tempfile.mkdtemp(prefix="kav-e2e-hours-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def check(self, row):
        added, truly, m = live(self.dir, row)
        allowed_short = 2 + (INTERVAL + 5 if row[4] else 0)
        self.assertLessEqual(added, truly + 2 / HOUR, m.journal())
        self.assertGreaterEqual(added, truly - allowed_short / HOUR, m.journal())
        # No run fails, and what is unusual is said once, at notice priority.
        self.assertEqual([r for r in m.runs if r.code != 0], [], m.journal())
        notices = [line for r in m.runs for priority, line in r.lines if priority == 5]
        if row[5] is None:
            self.assertEqual(notices, [])
        elif isinstance(row[5], str):
            self.assertEqual(notices, [row[5]])
        else:
            self.assertEqual(len(notices), 1, notices)
            said = CLOCK_SET.match(notices[0])
            self.assertIsNotNone(said, notices[0])
            hours, minutes, seconds, way = said.groups()
            amount = (int(hours) * 3600 + int(minutes) * 60 + int(seconds)) * (1 if way == "vorgestellt" else -1)
            self.assertAlmostEqual(amount, row[5], delta=2, msg=notices[0])


def _row_test(row):
    def test(self):
        self.check(row)
    test.__doc__ = row[1].__doc__
    return test


for _row in ROWS:
    setattr(TrueHours, "test_" + _row[0], _row_test(_row))


def print_table():
    print(f"{'row':42} {'truly run h':>12} {'added h':>12}")
    for row in ROWS:
        directory = tempfile.mkdtemp(prefix="kav-e2e-hours-")
        try:
            added, truly, _ = live(directory, row)
            print(f"{row[0]:42} {truly:12.4f} {added:12.4f}")
        finally:
            shutil.rmtree(directory, True)


if __name__ == "__main__":
    if sys.argv[1:] == ["--table"]:
        why = kavmachine.available()
        sys.exit(why or print_table())
    unittest.main()
