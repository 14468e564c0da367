"""The Prometheus rules the pages give (doc/kavlor.rules.yml) over the
metrics of two simulated machines in three days, under `promtool test
rules`.

Machine a runs two hours on the first day, is off the whole second day,
and on the third its power is cut after two hours; it boots half an hour
later, the exporter serves the stale kavlor.prom for three minutes before
the booking, and it runs on. Machine b runs two hours each day: on the
first without a sign-of-life timer (KAVLOR.LEB never comes), on the
second with a correction of -50 hours by kavedit, on the third with its
signs stopped for half an hour. Every program is the real one on a
simulated machine (kavmachine); the exporter is scraped once a minute
while a machine is up.

Checked: the fleet rule gives each machine's last total throughout, and
that stays within a scrape of what the logs hold; no series named _total
falls (resets() is 0); the alert fires only in b's two stretches without
a sign of life, and stays silent for the stale file after the power cut.
"""

import calendar
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import kavmachine
import kavtest
from kavtest import record_bytes
from test_kavedit import access_code, entries, read_until

PROMTOOL = os.environ.get("KAV_PROMTOOL", "")
RULES = os.path.join(kavmachine.SOURCE_DIR, "doc", "kavlor.rules.yml")
T0 = calendar.timegm((2026, 3, 2, 0, 0, 0))
DAYS = 3
SCRAPE = 45  # seconds into each minute at which the exporter is scraped
MINUTES = DAYS * 24 * 60
TOTAL = 1000.0
# The instants as promtool counts them: from 0 at the first scrape.
PROMTOOL_ZERO = T0 + SCRAPE


def at(day, hour, minute=0, second=0):
    return T0 + ((day * 24 + hour) * 60 + minute) * 60 + second


def why_not():
    if not PROMTOOL or not os.access(PROMTOOL, os.X_OK):
        return ("promtool (Debian's prometheus package) not found: configure with "
                "-DKAV_PROMTOOL=/path/to/promtool")
    return kavmachine.available()


class FleetMachine(kavmachine.Machine):
    """A machine whose units also write kavlor.prom, as the package's do."""

    def __init__(self, directory, name):
        super().__init__(directory, T0, sign_interval=60)
        self.name = name
        self.textfiles = os.path.join(directory, "textfile") + "/"
        os.mkdir(self.textfiles)
        with open(os.path.join(directory, "KAVLOR.DAT"), "wb") as f:
            f.write(record_bytes("l", 17, 0, 0, 1, 3, 2026, TOTAL))
        shutil.copy(os.path.join(directory, "KAVLOR.DAT"), os.path.join(directory, "KAVLOR.BAK"))

    def metrics(self):
        result = self.run("kavzeig", "METRIK", "--ziel=" + self.textfiles, self.data)
        if result.code != 0:
            raise AssertionError(self.journal())

    def start(self):
        self.start_service()
        self.metrics()

    def sign(self):
        self.sign_of_life()
        # kavlor-leb's METRIK comes after the sign, here in the next second.
        self.now += 1
        self.metrics()

    def stop(self):
        self.kavlor("AUS")
        self.service_active = False
        self.metrics()

    def correct(self, change):
        """kavedit on a terminal, at the machine's wall clock."""
        wall = "@" + str(round(self.wall()))
        child = kavtest.spawn("kavedit", [self.data], extra_env={"FAKETIME": wall,
                                                                  "FAKETIME_FMT": "%s"},
                              fake_time="0")
        screen = kavtest.Screen()
        read_until(child, screen, lambda s: s.cursor() == (1, 2))
        kavtest.send_keys(child, access_code() + entries("", "", "", "", "", "", "", change) + "\r")
        code, _ = kavtest.finish(child)
        if code != 0:
            raise AssertionError("kavedit ended with %d" % code)

    def served(self):
        """The samples the exporter serves now: {name: value}."""
        try:
            with open(os.path.join(self.textfiles, "kavlor.prom"), encoding="ascii") as f:
                text = f.read()
        except FileNotFoundError:
            return {}
        return {line.split()[0]: float(line.split()[1]) for line in text.splitlines()
                if line and not line.startswith("#")}

    def truth(self):
        """The log's total in seconds: the record's, with the running
        session up to now, or to its last sign while the machine is down."""
        status, (hour, minute, second, day, month, year), hours = kavtest.fields(
            self.read_bytes("KAVLOR.DAT"))
        total = hours * 3600
        if status != "a":
            return total
        switched_on = calendar.timegm((year, month, day, hour, minute, second))
        if self.service_active:
            return total + self.now - switched_on
        # The sign of life, either version: local time and offset, after
        # "KAV2 L " in version 2 (the zone is UTC here).
        signed = self.read_bytes("KAVLOR.LEB").decode("ascii")
        if signed.startswith("KAV2 "):
            signed = signed[7:]
        return total + calendar.timegm(time.strptime(signed[:19], "%Y-%m-%d %H:%M:%S")) - switched_on

    def read_bytes(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


def every_minute(machine, start, end, action):
    return [(t, machine, action) for t in range(start, end + 1, 60)]


def life_of_a(a):
    events = [(at(0, 8), a, a.boot), (at(0, 8, 0, 30), a, a.start)]
    events += every_minute(a, at(0, 8, 1), at(0, 9, 59), a.sign)
    events += [(at(0, 10, 0, 10), a, a.stop), (at(0, 10, 0, 20), a, a.power_off)]
    # The third day: a power cut twenty seconds after a sign of life.
    events += [(at(2, 8), a, a.boot), (at(2, 8, 0, 30), a, a.start)]
    events += every_minute(a, at(2, 8, 1), at(2, 10, 0), a.sign)
    events += [(at(2, 10, 0, 20), a, a.power_off), (at(2, 10, 30), a, a.boot),
               (at(2, 10, 33, 30), a, a.start)]
    events += every_minute(a, at(2, 10, 34), at(2, 11, 59), a.sign)
    events += [(at(2, 12, 0, 10), a, a.stop), (at(2, 12, 0, 20), a, a.power_off)]
    return events


def life_of_b(b):
    events = []
    for day in range(DAYS):
        events += [(at(day, 8), b, b.boot), (at(day, 8, 0, 30), b, b.start),
                   (at(day, 10, 0, 10), b, b.stop), (at(day, 10, 0, 20), b, b.power_off)]
    # The first day has no timer at all.
    events += every_minute(b, at(1, 8, 1), at(1, 9, 59), b.sign)
    events += [(at(1, 9, 0, 20), b, lambda: b.correct("-50"))]
    events += every_minute(b, at(2, 8, 1), at(2, 8, 59), b.sign)
    events += every_minute(b, at(2, 9, 30), at(2, 9, 59), b.sign)
    return events


# The stretches in which the alert fires, in seconds since T0: b's first
# day from five minutes after its switch-on plus the `for:` of five more,
# to the switch-off; its third day from five minutes after the last sign
# plus five, until the signs come again.
FIRING = {"b": [(at(0, 8, 10, 30) - T0, at(0, 10, 0, 10) - T0),
                (at(2, 9, 9) - T0, at(2, 9, 30) - T0)]}
# Where kavlor.prom is not kept fresh, which is what the alert is for:
# from the last write before each such stretch to the first scrape after
# it (for b's first day, the next boot's); and kavedit leaves the file to
# the next sign of life.
STALE = [(at(0, 8, 0, 30) - T0, at(1, 8, 1) - T0), (at(1, 9, 0, 20) - T0, at(1, 9, 2) - T0),
         (at(2, 8, 59) - T0, at(2, 9, 31) - T0)]
# No check this close to the start or end of such a stretch: the scrape
# and the evaluation each round to a minute.
EDGE = 3 * 60


def live(machines):
    """Runs the lives; returns per machine a list of samples, one per
    minute (None while down), and the log's totals at each scrape."""
    events = sorted(life_of_a(machines["a"]) + life_of_b(machines["b"]), key=lambda e: e[0])
    samples = {name: [] for name in machines}
    truths = []
    for minute in range(MINUTES):
        scrape = T0 + minute * 60 + SCRAPE
        while events and events[0][0] < scrape:
            when, machine, action = events.pop(0)
            machine.now = float(when)
            action()
        truth = 0.0
        for name, m in machines.items():
            m.now = float(scrape)
            samples[name].append(m.served() if m.booted_at is not None else None)
            truth += m.truth()
        truths.append(truth)
    return samples, truths


def series_values(samples, name, shift=0.0):
    """The promtool notation of one series: a value a minute, "_" where
    there is none and "stale" where the target went down."""
    words, up = [], False
    for sample in samples:
        if sample is None or name not in sample:
            words.append("stale" if up and sample is None else "_")
            up = sample is not None
        else:
            words.append(repr(sample[name] - shift))
            up = True
    return " ".join(words)


def duration(seconds):
    return "%dm" % (seconds // 60)


def last_total(samples, minute):
    """What the pages say the fleet rule gives: each machine's last
    kavlor_operating_seconds up to this minute."""
    total, any_value = 0.0, False
    for machine in samples.values():
        for sample in reversed(machine[:minute + 1]):
            if sample and "kavlor_operating_seconds" in sample:
                total += sample["kavlor_operating_seconds"]
                any_value = True
                break
    return total if any_value else None


def test_file(samples):
    names = ["kavlor_operating_seconds", "kavlor_session_seconds_total", "kavlor_running",
             "kavlor_last_event_timestamp_seconds", "kavlor_last_sign_of_life_timestamp_seconds",
             "kavlor_booked_switch_offs_total"]
    series = []
    for machine, machine_samples in samples.items():
        for name in names:
            shift = PROMTOOL_ZERO if name.endswith("_timestamp_seconds") else 0.0
            series.append({"series": '%s{instance="%s",job="node"}' % (name, machine),
                           "values": series_values(machine_samples, name, shift)})
    fleet = []
    for minute in range(0, MINUTES, 30):
        total = last_total(samples, minute)
        fleet.append({"expr": "fleet:kavlor_operating_seconds:sum",
                      "eval_time": duration(minute * 60),
                      "exp_samples": [] if total is None else [
                          {"labels": "fleet:kavlor_operating_seconds:sum", "value": total}]})
    end = duration((MINUTES - 1) * 60)
    for machine in samples:
        for name in ("kavlor_session_seconds_total", "kavlor_booked_switch_offs_total"):
            fleet.append({"expr": 'resets(%s{instance="%s"}[%dd])' % (name, machine, DAYS),
                          "eval_time": end,
                          "exp_samples": [{"labels": '{instance="%s",job="node"}' % machine,
                                           "value": 0}]})
    alerts = []
    for minute in range(0, MINUTES, 5):
        since_t0 = minute * 60 + SCRAPE
        stretches = [(name, s, e) for name, spans in FIRING.items() for s, e in spans]
        if any(abs(since_t0 - edge) < EDGE for _, s, e in stretches for edge in (s, e)):
            continue
        firing = [name for name, s, e in stretches if s <= since_t0 < e]
        alerts.append({"eval_time": duration(minute * 60), "alertname": "KavlorSignOfLifeStopped",
                       "exp_alerts": [{"exp_labels": {"severity": "warning", "instance": name,
                                                      "job": "node"}} for name in firing]})
    return {"rule_files": [RULES], "evaluation_interval": "1m",
            "tests": [{"interval": "1m", "input_series": series, "promql_expr_test": fleet,
                       "alert_rule_test": alerts}]}


def as_yaml(value):
    """YAML for the dicts, lists, strings and numbers above: JSON is YAML."""
    return json.dumps(value, indent=1)


class QuotedRulesTest(unittest.TestCase):
    """The pages quote the tested file whole, byte for byte."""

    def test_every_page_quotes_the_rules_file(self):
        with open(RULES, encoding="utf-8") as f:
            rules = f.read()
        with open(os.path.join(kavmachine.SOURCE_DIR, "doc", "usage.md"), encoding="utf-8") as f:
            self.assertIn("```yaml\n" + rules + "```\n", f.read())
        for language in ("en", "de"):
            page = os.path.join(kavmachine.SOURCE_DIR, "man", language, "kavzeig.1")
            with open(page, encoding="ascii") as f:
                blocks = re.findall(r"^\.EX\n(.*?)^\.EE\n", f.read(), re.M | re.S)
            quoted = [b.replace("\\-", "-").replace("\\e", "\\") for b in blocks]
            self.assertIn(rules, quoted, language)


@unittest.skipIf(why_not(), why_not())
class DocumentedRulesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kav-rules-")
        machines = {}
        for name in ("a", "b"):
            os.mkdir(os.path.join(cls.dir, name))
            machines[name] = FleetMachine(os.path.join(cls.dir, name), name)
        cls.machines = machines
        cls.samples, cls.truths = live(machines)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_the_lives_went_as_planned(self):
        a, b = self.machines["a"], self.machines["b"]
        self.assertEqual([r.args[0] for r in a.runs if r.code != 0], [], a.journal())
        self.assertEqual([r.args[0] for r in b.runs if r.code != 0], [], b.journal())
        with open(os.path.join(a.dir, "KAVLOR.LOG"), encoding="ascii") as f:
            self.assertEqual(sum(" NACH " in line for line in f), 1)
        with open(os.path.join(b.dir, "KAVLOR.LOG"), encoding="ascii") as f:
            self.assertEqual(sum(" EDIT " in line for line in f), 1)
        # The correction lowered b's gauge.
        gauge = [s["kavlor_operating_seconds"] for s in self.samples["b"] if s]
        self.assertTrue(any(later < earlier - 49 * 3600 for earlier, later in zip(gauge, gauge[1:])))

    def test_no_total_series_falls(self):
        for name, samples in self.samples.items():
            for metric in ("kavlor_session_seconds_total", "kavlor_booked_switch_offs_total"):
                values = [s[metric] for s in samples if s and metric in s]
                self.assertGreater(len(values), 300, (name, metric))
                self.assertEqual(values, sorted(values), (name, metric))

    def test_the_fleet_rule_keeps_switched_off_machines_within_a_scrape(self):
        for minute, truth in enumerate(self.truths):
            shown = last_total(self.samples, minute)
            since_t0 = minute * 60 + SCRAPE
            if shown is None or any(s <= since_t0 < e for s, e in STALE):
                continue
            # Each machine's last value is at most a scrape and a sign old.
            self.assertLess(abs(shown - truth), 2 * 75, minute)

    def test_promtool_finds_the_rules_as_the_pages_say(self):
        path = os.path.join(self.dir, "kavlor_test.yml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(as_yaml(test_file(self.samples)))
        result = subprocess.run([PROMTOOL, "test", "rules", path], capture_output=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode()[-4000:])

    def test_promtool_lints_the_files_without_a_word(self):
        for name, machine in self.machines.items():
            with open(os.path.join(machine.textfiles, "kavlor.prom"), "rb") as served:
                result = subprocess.run([PROMTOOL, "check", "metrics"], stdin=served,
                                        capture_output=True, timeout=60)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, b""), name)


if __name__ == "__main__":
    unittest.main()
