"""A computer as the log sees it, for the end-to-end tests: boots, each with
a boot id of its own and a boot-time clock that starts at zero, a wall
clock that may be wrong or set, and the programs run in the order the
service runs them, without a terminal.

Every run of a program gets the wall clock from libfaketime (epoch seconds,
FAKETIME_FMT=%s), the boot-time clock from a time namespace (unshare --time
--boottime; libfaketime leaves it alone with FAKETIME_DONT_FAKE_MONOTONIC)
and the boot id from a file of the test's directory bind-mounted over
/proc/sys/kernel/random/boot_id in a private mount namespace. The
machine's own clock and boot id stay as they are. Needs root for the
namespaces; `available()` says why not otherwise.

Time here is simulated: `advance` moves the true time on without waiting,
so a day of operation takes a few seconds of runs.
"""

import os
import shutil
import subprocess
import time
import uuid

import kavtest
from kavtest import fields

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BOOT_ID = "/proc/sys/kernel/random/boot_id"

# Mounts the boot id, then runs the rest of the command line.
WITH_BOOT_ID = 'mount --bind "$0" ' + BOOT_ID + ' && exec "$@"'


def available():
    """None when the machine can run here, otherwise why not."""
    if os.geteuid() != 0:
        return "a time and a mount namespace need root"
    if not kavtest.FAKETIME_LIB:
        return "KAV_FAKETIME_LIBRARY is not set: run the tests through ctest"
    missing = [t for t in ("unshare", "setpriv", "setsid") if shutil.which(t) is None]
    if missing:
        return "missing: " + " ".join(missing)
    return None


def signs_need_the_service():
    """Whether the shipped sign-of-life unit runs only while kavlor.service
    is active, as the model's timer then does too."""
    with open(os.path.join(SOURCE_DIR, "packaging", "kavlor-leb.service.in"), encoding="utf-8") as f:
        return any(line.strip() == "ConditionPathIsDirectory=/run/kavlor" for line in f)


class Run:
    """One program run: exit code and its lines as the journal would file
    them, each with its priority (6 unless the line says otherwise)."""

    def __init__(self, args, code, output):
        self.args = args
        self.code = code
        self.output = output
        self.lines = []
        for line in output.decode("utf-8", "replace").split("\n"):
            priority = 6
            if len(line) >= 3 and line[0] == "<" and line[1].isdigit() and line[2] == ">":
                priority, line = int(line[1]), line[3:]
            if line.strip():
                self.lines.append((priority, line))

    def text(self):
        return "\n".join(line for _, line in self.lines)

    def __repr__(self):
        return f"{' '.join(self.args)} -> {self.code}: {self.text()!r}"


class Machine:
    """The true time runs from `start` (epoch seconds); the wall clock reads
    the true time plus `clock_error`."""

    def __init__(self, directory, start, zone="UTC", sign_interval=600):
        self.dir = directory
        self.data = directory.rstrip("/") + "/"
        self.now = float(start)
        self.zone = zone
        self.sign_interval = sign_interval
        self.signs_need_service = signs_need_the_service()
        self.clock_error = 0.0
        self.boot_id = None
        self.booted_at = None
        self.service_active = False
        self.runs = []
        # What the machine truly ran with the service on: from the first
        # start in a boot to the switch-off, the cut or the last sign.
        self.truly_run = 0.0
        self.session_start = None
        self.boot_id_file = os.path.join(directory, ".boot_id")

    # The clocks.

    def wall(self):
        return self.now + self.clock_error

    def since_boot(self):
        return self.now - self.booted_at

    def advance(self, seconds):
        self.now += seconds

    def set_clock(self, error=0.0):
        """A time service or the administrator sets the clock; 0 is right."""
        self.clock_error = float(error)

    # Programs.

    def run(self, name, *args, stdin=b""):
        """One run as the service manager makes it: no terminal, standard
        output a file that stands in for the journal's stream."""
        if self.booted_at is None:
            raise AssertionError("the machine is off")
        with open(self.boot_id_file, "w", encoding="ascii") as f:
            f.write(self.boot_id + "\n")
        out_name = os.path.join(self.dir, ".journal")
        with open(out_name, "wb") as out:
            status = os.fstat(out.fileno())
            env = kavtest.environment("0", extra={
                "TZ": self.zone, "FAKETIME_FMT": "%s", "FAKETIME": "@%d" % round(self.wall()),
                "FAKETIME_DONT_FAKE_MONOTONIC": "1", "JOURNAL_STREAM": f"{status.st_dev}:{status.st_ino}"})
            # The offset makes the boot-time clock read since_boot() now.
            offset = int(round(self.since_boot() - time.clock_gettime(time.CLOCK_BOOTTIME)))
            command = ["unshare", "--mount", "--propagation", "private", "--time", "--fork",
                       "--boottime", str(offset), "--", "sh", "-c", WITH_BOOT_ID, self.boot_id_file,
                       "env", "-i", *[f"{k}={v}" for k, v in env.items()],
                       "setpriv", "--bounding-set=-sys_time", "--",
                       "setsid", "--wait", kavtest.program(name), *args]
            result = subprocess.run(command, input=stdin, stdout=out, stderr=subprocess.PIPE, timeout=30)
        with open(out_name, "rb") as f:
            output = f.read()
        if result.stderr and b"unshare" in result.stderr:
            raise AssertionError(result.stderr.decode())
        run = Run([name, *args], result.returncode, output + result.stderr)
        self.runs.append(run)
        return run

    def kavlor(self, word):
        return self.run("kavlor", word, self.data)

    def kavnach(self, *args):
        return self.run("kavnach", *args, self.data)

    def kavinit(self):
        return self.run("kavinit", self.data, stdin=b"J")

    # The log's files.

    def record(self):
        with open(os.path.join(self.dir, "KAVLOR.DAT"), "rb") as f:
            return fields(f.read())

    def total(self):
        return self.record()[2]

    # The machine's life.

    def boot(self, clock_error=0.0, boot_id=None):
        """Power on: a new boot id, the boot-time clock at zero; the wall
        clock starts `clock_error` seconds off."""
        self.boot_id = boot_id or str(uuid.uuid4())
        self.booted_at = self.now
        self.clock_error = float(clock_error)
        self.service_active = False
        self.session_start = None

    def start_service(self):
        """kavlor.service: the booking, then the switch-on."""
        if self.session_start is None:
            self.session_start = self.now
        self.kavnach()
        self.service_active = self.kavlor("AN").code == 0
        return self.service_active

    def sign_of_life(self):
        if self.service_active or not self.signs_need_service:
            self.kavnach("LEBT")

    def run_for(self, seconds):
        """Runs on, with a sign of life every interval; the first comes
        right after the start."""
        end = self.now + seconds
        self.sign_of_life()
        while self.now + self.sign_interval <= end:
            self.advance(self.sign_interval)
            self.sign_of_life()
        self.now = end

    def shut_down(self):
        if self.service_active:
            self.kavlor("AUS")
        self.power_off()

    def power_off(self):
        """A power cut, or the end of a shutdown."""
        if self.session_start is not None:
            self.truly_run += self.now - self.session_start
        self.service_active = False
        self.booted_at = None
        self.boot_id = None

    def journal(self):
        return "\n".join(repr(r) for r in self.runs)
