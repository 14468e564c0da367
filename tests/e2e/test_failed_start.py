"""The failed start and its recovery as kavlor(1) tells it, on a simulated
machine (kavmachine): a log whose switch-on no anchor names, a power cut,
and a next boot with a reset clock. The start fails and says why at error
priority; set the clock, start again, and the crashed session is booked.
"""

import calendar
import os
import re
import shutil
import tempfile
import unittest

import kavmachine
from kavtest import record_bytes

HOUR = 3600.0
RESET_CLOCK = calendar.timegm((2000, 1, 1, 0, 0, 0))
MONDAY = calendar.timegm((2026, 3, 2, 8, 0, 0))
TOTAL = 100.0
INTERVAL = 600
QUESTION = re.compile(r"^Ist es jetzt wirklich: \d+:\d\d:\d\d am \d+\.\d+\.\d{4} \?$")
NO_KEYBOARD = "Keine Tastatur: die Frage kann nicht beantwortet werden."
CLOCK_BEFORE = "Nichts nachzubuchen: Die Uhr zeigt eine Zeit vor dem gespeicherten Einschalten."


class FailedStart(unittest.TestCase):

    def setUp(self):
        why = kavmachine.available()
        if why:
            self.skipTest(why)
        self.dir = tempfile.mkdtemp(prefix="kav-e2e-failed-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def crashed_then_booted_with_a_reset_clock(self):
        m = kavmachine.Machine(self.dir, MONDAY, "UTC", INTERVAL)
        with open(os.path.join(m.dir, "KAVLOR.DAT"), "wb") as f:
            f.write(record_bytes("l", 17, 0, 0, 1, 3, 2026, TOTAL))
        shutil.copy(os.path.join(m.dir, "KAVLOR.DAT"), os.path.join(m.dir, "KAVLOR.BAK"))
        m.boot()
        m.advance(30)
        self.assertTrue(m.start_service(), m.journal())
        # As a log from before the anchor: nothing tells the switch-on's boot.
        os.remove(os.path.join(m.dir, "KAVLOR.ANK"))
        m.run_for(8 * HOUR + 0.6 * INTERVAL)
        m.power_off()
        m.advance(20 * HOUR)
        m.boot(clock_error=RESET_CLOCK - m.now)
        m.advance(30)
        return m

    def test_the_errors_name_the_cause_and_nothing_states_what_the_clock_only_suggests(self):
        m = self.crashed_then_booted_with_a_reset_clock()
        self.assertFalse(m.start_service(), m.journal())
        booking, switch_on = m.runs[-2], m.runs[-1]
        self.assertEqual((booking.code, [line for _, line in booking.lines]), (0, [CLOCK_BEFORE]))
        self.assertEqual(switch_on.code, 255, m.journal())
        errors = [line for priority, line in switch_on.lines if priority <= 3]
        self.assertEqual(len(errors), 2, m.journal())
        self.assertRegex(errors[0], QUESTION)
        self.assertEqual(errors[1], NO_KEYBOARD)

    def test_setting_the_clock_and_starting_again_books_the_crashed_session(self):
        m = self.crashed_then_booted_with_a_reset_clock()
        m.start_service()
        # The administrator takes five minutes; they are not logged, as no
        # switch-on was.
        m.run_for(300)
        m.set_clock(0)
        self.assertTrue(m.start_service(), m.journal())
        self.assertIn("nachgebucht", m.runs[-2].text(), m.journal())
        m.run_for(2 * HOUR)
        m.shut_down()
        added, truly = m.total() - TOTAL, m.truly_run / HOUR
        # What a cut costs at most (the interval of the sign of life and
        # 5 s), and the five minutes.
        self.assertLessEqual(added, truly - 300 / HOUR + 2 / HOUR, m.journal())
        self.assertGreaterEqual(added, truly - (300 + INTERVAL + 7) / HOUR, m.journal())


if __name__ == "__main__":
    unittest.main()
