"""The history KAVLOR.LOG over the whole life of a log, the programs run
without a terminal (keys on standard input) on a simulated machine whose
boots have ids of their own, in a zone with summer time; and the history failing, which changes nothing
but a warning on standard error."""

import base64
import datetime
import json
import os
import stat
import subprocess
import unittest
import zlib
import zoneinfo

import kavmachine
import kavtest
from kavtest import TempDirTest, record_bytes
from test_kavedit import access_code

RUNNING = record_bytes("a", 8, 5, 9, 3, 1, 1995, 12.5)
BACKUP = record_bytes("l", 7, 0, 0, 2, 1, 1995)


def run(name, args, at, keys=b"", cwd=None, zone="Europe/Berlin"):
    """(exit code, standard output, standard error) of one run at the fixed time `at`."""
    env = kavtest.environment("x", extra={"FAKETIME": at, "TZ": zone,
                                          "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    done = subprocess.run(["setpriv", "--bounding-set=-sys_time", "--", kavtest.program(name)]
                          + args, input=keys, capture_output=True, env=env, cwd=cwd,
                          start_new_session=True, timeout=20)
    return done.returncode, done.stdout, done.stderr


def sealed(body):
    return "%s crc=%08x\n" % (body, zlib.crc32(body.encode("ascii")))


def berlin(local):
    """Epoch seconds of a local time in Europe/Berlin."""
    moment = datetime.datetime.strptime(local, "%Y-%m-%d %H:%M:%S")
    return moment.replace(tzinfo=zoneinfo.ZoneInfo("Europe/Berlin")).timestamp()


class HistoryTest(TempDirTest):

    def history(self, directory):
        with open(os.path.join(directory, "KAVLOR.LOG"), encoding="ascii", newline="") as f:
            return f.read()

    def test_the_life_of_a_log(self):
        why = kavmachine.available()
        if why:
            self.skipTest(why)
        data = self.path("log")
        os.mkdir(data)
        # The machine's boots and clocks: each run sees its boot's id and a
        # boot-time clock that moves with the true time.
        m = kavmachine.Machine(data, 0, "Europe/Berlin")

        def boot_before(local):
            # Booted half a minute before: a boot-time clock of zero cannot be set.
            m.now = berlin(local) - 30
            m.boot()
            m.advance(30)

        expected = []
        boot_before("2026-12-25 08:05:09")
        self.assertEqual(m.kavinit().code, 0)
        expected.append(sealed("2026-12-25T08:05:09+01:00 NEU status=a total=0.0000 sessions=0.0000 booked=0"))

        m.advance(4 * 3600 + 14 * 60 + 56)
        self.assertEqual(m.kavlor("AUS").code, 0, m.journal())
        expected.append(sealed("2026-12-25T12:20:05+01:00 AUS status=l total=4.2489 "
                               "since=2026-12-25T08:05:09+01:00 hours=4.2489 boot=" + m.boot_id +
                               " sessions=4.2489 booked=0"))
        m.power_off()

        boot_before("2027-03-28 01:30:00")
        switched_on_in = m.boot_id
        self.assertEqual(m.kavlor("AN").code, 0, m.journal())
        expected.append(sealed("2027-03-28T01:30:00+01:00 AN status=a total=4.2489 boot=" +
                               switched_on_in))

        # A sign of life in summer time, then the power goes; the next boot,
        # months later, books the switch-off, naming the boot it ended.
        m.advance(1.5 * 3600)
        self.assertEqual(m.kavnach("LEBT").code, 0, m.journal())
        m.power_off()
        boot_before("2027-06-01 07:00:00")
        booked = m.kavnach()
        self.assertEqual(booked.code, 0, m.journal())
        self.assertIn("nachgebucht", booked.text())
        # 1:30 CET to 4:00 CEST: one and a half hours.
        expected.append(sealed("2027-03-28T04:00:00+02:00 NACH status=l total=5.7489 "
                               "since=2027-03-28T01:30:00+01:00 hours=1.5000 boot=" +
                               switched_on_in + " sessions=5.7489 booked=1"))

        # A correction: the status and the hours.
        m.advance(3600)
        keys = (access_code() + "a\n\n\n\n\n\n\n+10\n\n").encode("ascii")
        self.assertEqual(m.run("kavedit", m.data, stdin=keys).code, 0, m.journal())
        # Who made it: the user id, and the login name where the session has one.
        edit = self.history(data)[len("".join(expected)):]
        self.assertRegex(edit, r"^2027-06-01T08:00:00\+02:00 EDIT status=a total=15.7489 "
                         r"was.status=l was.total=5.7489 uid=%d( user=[A-Za-z0-9._-]+)? "
                         r"crc=[0-9a-f]{8}\n$" % os.getuid())
        expected.append(sealed(edit[:edit.rindex(" crc=")]))

        self.assertEqual(self.history(data), "".join(expected))
        # Not a warning: each history line was written.
        self.assertNotIn("KAVLOR.LOG", m.journal())

    def switch_off(self, directory, prefix=()):
        """kavlor AUS on a fresh running record; (exit code, stdout, stderr, record)."""
        os.makedirs(directory, exist_ok=True)
        self.write_record(directory, RUNNING)
        self.write_record(directory, BACKUP, "KAVLOR.BAK")
        code, out, err = run("kavlor", ["AUS", directory + "/"], "1995-01-03 11:20:40")
        return code, out, err, self.read_bytes(directory, "KAVLOR.DAT")

    def test_the_c_librarys_widest_zones_are_written_and_read(self):
        # TZ=XXX-24:59 is as far east as the C library goes.
        for zone, offset in (("XXX-24:59", "+24:59"), ("XXX+24:59", "-24:59")):
            directory = self.path(zone)
            os.makedirs(directory)
            self.write_record(directory, RUNNING)
            self.write_record(directory, BACKUP, "KAVLOR.BAK")
            for command, at in (("AUS", "1995-01-03 11:20:40"), ("AN", "1995-01-03 12:00:00")):
                code, _, err = run("kavlor", [command, directory + "/"], at, zone=zone)
                self.assertEqual((code, err), (0, b""))
            lines = self.history(directory).splitlines()
            self.assertEqual([line.split()[0] for line in lines],
                             ["1995-01-03T11:20:40" + offset, "1995-01-03T12:00:00" + offset])
            code, out, err = run("kavzeig", ["VERLAUF", "--json", directory + "/"],
                                 "1995-01-03 12:30:00", zone=zone)
            self.assertEqual((code, err), (0, b""))
            history = json.loads(out)["history"]
            self.assertEqual((history["lines"], history["skipped_lines"]), (2, 0))

    def test_a_read_only_history_changes_nothing_but_a_warning(self):
        code, out, err, record = self.switch_off(self.path("sound"))
        self.assertEqual(err, b"")
        refused = self.path("refused")
        os.mkdir(refused)
        line = sealed("1995-01-03T08:05:09+01:00 AN status=a total=12.5000")
        with open(os.path.join(refused, "KAVLOR.LOG"), "w", encoding="ascii") as f:
            f.write(line)
        os.chmod(os.path.join(refused, "KAVLOR.LOG"), 0o444)
        refused_code, refused_out, warning, refused_record = self.switch_off(refused)
        self.assertEqual((refused_code, refused_out, refused_record), (code, out, record))
        self.assertEqual(warning.decode(), "kavlor: %s/KAVLOR.LOG: open: read-only file, left alone\n" % refused)
        self.assertEqual(self.history(refused), line)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(refused, "KAVLOR.LOG")).st_mode), 0o444)

    def test_a_lost_line_stays_visible_in_the_next_and_in_kavzeig(self):
        directory = self.path("gap")
        os.mkdir(directory)
        self.write_record(directory, RUNNING)
        self.write_record(directory, BACKUP, "KAVLOR.BAK")
        log = os.path.join(directory, "KAVLOR.LOG")
        on = sealed("1995-01-03T08:05:09+01:00 AN status=a total=12.5000")
        with open(log, "w", encoding="ascii") as f:
            f.write(on)
        os.chmod(log, 0o444)
        code, _, warning = run("kavlor", ["AUS", directory + "/"], "1995-01-03 11:20:40")
        self.assertEqual(code, 0)
        self.assertIn(b"KAVLOR.LOG: open: read-only file, left alone", warning)
        os.chmod(log, 0o644)
        self.assertEqual(run("kavlor", ["AN", directory + "/"], "1995-01-03 12:00:00")[0], 0)
        # 8:05:09 to 11:20:40 added 3.2586 hours to 12.5: the switch-off's line is missing.
        history = self.history(directory)
        self.assertTrue(history.startswith(on), history)
        added = history[len(on):]
        self.assertRegex(added, r"^1995-01-03T12:00:00\+01:00 AN status=a total=15.7586 "
                         r"(boot=[0-9a-f-]+ )?gap=15.7586 crc=[0-9a-f]{8}\n$")
        self.assertEqual(added, sealed(added[:added.rindex(" crc=")]))
        code, out, err = run("kavzeig", ["VERLAUF", directory + "/"], "1995-01-03 12:30:00")
        self.assertEqual((code, err), (8, b""))
        self.assertIn("!! Zeile 2: L\u00fccke, vom Schreiber vermerkt, 12.5000 -> 15.7586\n",
                      out.decode("utf-8"))

    def test_a_full_disk_changes_nothing_but_a_warning(self):
        code, out, err, record = self.switch_off(self.path("sound"))
        # Two pages, one for each data file; the history finds no room.
        mount = self.path("tiny")
        os.mkdir(mount)
        script = ('mount -t tmpfs -o size=8k,nr_inodes=16 kavtest "$1" || exit 77\n'
                  'echo "$2" | base64 -d > "$1/KAVLOR.DAT" && echo "$3" | base64 -d > "$1/KAVLOR.BAK" || exit 78\n'
                  '[ "$(stat -f -c %a "$1")" = 0 ] || exit 79\n'
                  '"$4" AUS "$1/" > "$5/out" 2> "$5/err"; code=$?\n'
                  'base64 -w0 "$1/KAVLOR.DAT" > "$5/record"; exit $code\n')
        env = kavtest.environment("x", extra={"FAKETIME": "1995-01-03 11:20:40", "TZ": "Europe/Berlin"})
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", mount,
                               base64.b64encode(RUNNING).decode(), base64.b64encode(BACKUP).decode(),
                               kavtest.program("kavlor"), self.dir],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                              start_new_session=True, env=env)
        if done.returncode == 77 or (done.returncode == 1 and b"unshare" in done.stderr):
            self.skipTest("no private mount namespace here: " + done.stderr.decode(errors="replace"))
        self.assertNotIn(done.returncode, (78, 79), "the tiny file system was not full")
        self.assertEqual(done.returncode, code, done.stderr.decode())
        self.assertEqual(self.read_bytes(self.dir, "out"), out)
        with open(self.path("record"), encoding="ascii") as f:
            self.assertEqual(base64.b64decode(f.read()), record)
        self.assertEqual(self.read_bytes(self.dir, "err").decode(),
                         "kavlor: %s/KAVLOR.LOG: write: No space left on device\n" % mount)


if __name__ == "__main__":
    unittest.main()
