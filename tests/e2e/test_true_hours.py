"""The hours the log adds against the hours the machine truly ran, when the
wall clock is wrong, set during a session or repeats an hour, after a
failed start and for a log made while a machine image was built.

Each row lives through its boots on a simulated machine (kavmachine): the
real programs, with the wall clock from libfaketime and the boot-time clock
and boot id from namespaces. Run with --table to print what each row adds.

kavzeig is asked at every switch-off and, before a power cut, at the last
sign of life: what it shows of the running session is what kavlor AUS or
kavnach then books, to the few milliseconds a run here takes to start
(tests/accounting/same_hours_test.cpp holds the millisecond).
"""

import calendar
import os
import re
import shutil
import sys
import tempfile
import time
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


STARTUP = 0.02  # seconds: how far two runs' readings of one moment may differ
SESSION_HOURS = re.compile(rb'"session_hours": ([0-9.]+),')
OPERATING_SECONDS = re.compile(rb"\nkavlor_operating_seconds ([0-9.]+)\n")


class Watched(kavmachine.Machine):
    """A machine whose running sessions kavzeig shows before each booking:
    `shown` holds (the booking, kavzeig's session hours and operating
    seconds, the total in hours before and after the booking)."""

    def __init__(self, *args):
        super().__init__(*args)
        self.shown = []
        self.last_sign = None  # (true time, clock error) of the last sign written
        self.before_cut = None

    def settle(self):
        """Waits until the real boot-time clock stands at the simulated one's
        fraction of a second: the time namespace takes whole seconds, so a
        run started then reads since_boot() to the few milliseconds it takes
        to start, not to half a second."""
        while True:
            wait = (self.since_boot() - time.clock_gettime(time.CLOCK_BOOTTIME)) % 1.0
            if wait < 0.003 or wait > 0.997:
                return
            time.sleep(wait - 0.002)

    def run(self, name, *args, stdin=b""):
        # The runs whose boot moments are compared. A sign of life is not
        # waited for (there are many): kavnach's booking of one is compared
        # to the half second its boot moment is exact to.
        if name == "kavzeig" or args[:1] == ("AUS",):
            self.settle()
        result = super().run(name, *args, stdin=stdin)
        if name == "kavnach" and args[:1] != ("LEBT",) and self.before_cut and not self.running():
            self.shown.append(("kavnach", *self.before_cut, self.total()))
            self.before_cut = None
        return result

    def kavzeig(self):
        status = self.run("kavzeig", "STAND", "--json", self.data)
        metrics = self.run("kavzeig", "METRIK", self.data)
        hours = SESSION_HOURS.search(status.output)
        seconds = OPERATING_SECONDS.search(metrics.output)
        if status.code or metrics.code or not hours or not seconds:
            raise AssertionError(self.journal())
        return float(hours.group(1)), float(seconds.group(1))

    def running(self):
        return self.record()[0] == "a"

    def sign_of_life(self):
        count = len(self.runs)
        super().sign_of_life()
        if len(self.runs) > count and self.runs[-1].code == 0:
            self.last_sign = (self.now, self.clock_error)

    def shut_down(self):
        if not (self.service_active and self.running()):
            super().shut_down()
            return
        before = self.total()
        shown = self.kavzeig()
        super().shut_down()
        self.shown.append(("kavlor AUS", *shown, before, self.total()))

    def power_off(self):
        # A cut: what kavzeig showed at the last sign, which kavnach books.
        if self.booted_at is not None and self.last_sign and self.running():
            now, error = self.now, self.clock_error
            self.now, self.clock_error = self.last_sign
            self.before_cut = (*self.kavzeig(), self.total())
            self.now, self.clock_error = now, error
        self.last_sign = None
        super().power_off()


def live(directory, row):
    """Runs a row; gives (hours added, hours truly run, the machine)."""
    _, scenario, start, zone, _, _ = row
    m = Watched(directory, start, zone, INTERVAL)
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
        self.assertTrue(m.shown, m.journal())
        if row[4]:
            self.assertIn("kavnach", [shown[0] for shown in m.shown], m.journal())
        for booking, session_hours, seconds, before, after in m.shown:
            said = f"{booking}: kavzeig {session_hours} h, {seconds} s; booked {after - before} h\n"
            # STAND writes 4 decimals, METRIK milliseconds; each run reads
            # the simulated clocks to the few milliseconds it takes to start.
            apart = STARTUP if booking == "kavlor AUS" else 0.5 + STARTUP
            self.assertAlmostEqual(session_hours, after - before, delta=0.00005 + apart / HOUR,
                                   msg=said + m.journal())
            self.assertAlmostEqual(seconds, after * HOUR, delta=apart, msg=said + m.journal())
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
