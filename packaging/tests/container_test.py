#!/usr/bin/env python3
"""Installs, upgrades, removes and purges the Debian package under a real
systemd: in a container booted with systemd-nspawn from a minimal root of
this machine's distribution, never on this machine itself.

The root is made once with mmdebstrap from the mirrors apt uses here and
kept as a tarball in KAV_CONTAINER_CACHE; each run unpacks a fresh copy.
Every boot runs in a mount namespace of its own with a private /run (so
nspawn leaves nothing below the host's /run) and in a time namespace whose
boot-time clock starts at zero, so that the container's boot has a start
of its own; nspawn gets a cgroup of its own, removed afterwards. Commands
run inside through nsenter into the container's first process, without
CAP_SYS_TIME. Nothing in the container may set the clock: it has no
network and no time service, only a stand-in that sets nothing.

Exits 77 (skipped) without root or without the tools.
"""

import datetime
import fcntl
import hashlib
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import kavsuite  # noqa: E402
from kavrecord import fields, record_bytes  # noqa: E402
from source_package import SOURCE_DIR, codename, mirrors, run, tree_files  # noqa: E402

BUILD_DIR = os.environ.get("KAV_BUILD_DIR", "")
# What packaging.BuildPackage left: the source and the binary package.
PACKAGE_DIR = os.environ.get("KAV_PACKAGE_DIR", "")
CACHE_DIR = os.environ.get("KAV_CONTAINER_CACHE", "")
SANITIZED = os.environ.get("KAV_SANITIZED") == "1"
# Power cuts the run makes; more give the distribution of the booked time
# (the README's figures: KAV_CONTAINER_CUTS=8, and 5 with an interval of 10 s).
CUTS = int(os.environ.get("KAV_CONTAINER_CUTS", "2"))
# The sign-of-life interval inside the container, shortened by a drop-in.
INTERVAL = int(os.environ.get("KAV_CONTAINER_INTERVAL", "3"))
DATA = "/var/lib/kavlor"
TOOLS = ("mmdebstrap", "systemd-nspawn", "nsenter", "unshare", "setpriv", "tar")
# The node exporter serves the metrics file, curl reads the exporter and
# promtool (in prometheus) lints the file; the server and the web pages of
# that package stay out of the root. autopkgtest (with dpkg-dev, which it
# wants for a source tree) runs the package's tests,
# whose dependencies (the manual's tools) are there beforehand: the
# container has no network.
ROOT_OPTIONS = ("--variant=apt",
                "--include=systemd,systemd-sysv,dbus,init-system-helpers,procps,"
                "prometheus-node-exporter,prometheus,curl,autopkgtest,dpkg-dev,man-db,groff-base",
                "--dpkgopt=path-exclude=/usr/bin/prometheus",
                "--dpkgopt=path-exclude=/usr/share/javascript/*")


def cached_root():
    """The root tarball, made when it is missing. A lock keeps two builds
    sharing the cache from making it twice at once."""
    os.makedirs(CACHE_DIR, exist_ok=True)
    suite = codename()
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.decode().strip()
    # Named by how it was made, so a root made otherwise is not reused.
    made_with = hashlib.sha256(" ".join(ROOT_OPTIONS).encode()).hexdigest()[:12]
    tarball = os.path.join(CACHE_DIR, f"{suite}-{arch}-{made_with}.tar")
    with open(os.path.join(CACHE_DIR, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(tarball):
            partial = tarball + ".partial"
            result = run(["mmdebstrap", "--quiet", *ROOT_OPTIONS, "--format=tar", suite, partial,
                          *mirrors(suite)], timeout=900)
            if result.returncode != 0:
                raise AssertionError("mmdebstrap failed: " + result.stderr.decode()[-3000:])
            os.rename(partial, tarball)
    return tarball


def built_package():
    """The .deb that dpkg-buildpackage made."""
    debs = [n for n in os.listdir(PACKAGE_DIR) if n.endswith(".deb") and "-dbgsym_" not in n] \
        if PACKAGE_DIR and os.path.isdir(PACKAGE_DIR) else []
    if len(debs) != 1:
        raise unittest.SkipTest(f"not one package in {PACKAGE_DIR!r} (packaging.BuildPackage)")
    return os.path.join(PACKAGE_DIR, debs[0])


def older_package(deb, out, version):
    """The same package with an older version, for the upgrade."""
    tree = os.path.join(out, "tree")
    run(["dpkg-deb", "-R", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, encoding="utf-8") as f:
        text = f.read()
    with open(control, "w", encoding="utf-8") as f:
        f.write(re.sub(r"^Version: .*$", f"Version: {version}", text, flags=re.M))
    older = os.path.join(out, f"kavlor_{version}.deb")
    run(["dpkg-deb", "--root-owner-group", "-b", tree, older], check=True)
    shutil.rmtree(tree)
    return older


def cgroup_roots():
    """Where nspawn would make cgroups: both trees of a hybrid layout, or the
    one unified tree."""
    hybrid = [p for p in ("/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified") if os.path.isdir(p)]
    if hybrid:
        return hybrid
    return ["/sys/fs/cgroup"]


# The names this run gives what it makes, so that the check of the host
# looks at them only: another container on the machine is none of its business.
MACHINE = f"kavtest-{os.getpid()}"
CGROUP_PREFIX = f"kav-container-{os.getpid()}-"
RUN_MOUNT = f"kav-container-run-{os.getpid()}"


def host_state(scratch):
    """What a run must leave as it found it: its own mounts (below its
    scratch directory, or its /run), cgroups and nspawn's files."""
    with open("/proc/self/mountinfo", encoding="utf-8") as f:
        mounts = sorted(line.split()[4] for line in f
                        if line.split()[4].startswith(scratch) or RUN_MOUNT in line.split(" - ")[-1])
    cgroups = sorted(os.path.join(r, n) for r in cgroup_roots() for n in os.listdir(r)
                     if n.startswith(CGROUP_PREFIX))
    nspawn = []
    for directory, dirs, names in os.walk("/run/systemd/nspawn"):
        nspawn += [os.path.join(directory, n) for n in dirs + names if MACHINE in n]
    return {"mounts": mounts, "cgroups": cgroups, "nspawn": sorted(nspawn)}


def processes_below(path):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if path.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="utf-8") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


def remove_cgroup(path):
    for directory, dirs, _ in os.walk(path, topdown=False):
        for _ in range(50):
            try:
                os.rmdir(directory)
                break
            except FileNotFoundError:
                break
            except OSError:
                time.sleep(0.1)


# The launcher: private /run, its own cgroup, then nspawn.
LAUNCH = """set -e
mount -t tmpfs -o mode=0755 "$KAV_RUN_MOUNT" /run
for group in $KAV_CGROUPS; do echo $$ > "$group/cgroup.procs"; done
exec systemd-nspawn --quiet --directory="$KAV_ROOT" --boot --machine="$KAV_MACHINE" \
    --keep-unit --register=no --link-journal=no --console=passive --private-network \
    --drop-capability=CAP_SYS_TIME
"""


class Container:
    def __init__(self, root, scratch):
        self.root = root
        self.scratch = scratch
        self.launcher = None
        self.pid1 = None
        self.boots = 0
        self.cgroups = []
        # Where the data directory's files lie as seen from here.
        self.data = "/srv/kavlor"

    def boot(self):
        self.boots += 1
        self.cgroups = [os.path.join(r, f"{CGROUP_PREFIX}{self.boots}") for r in cgroup_roots()]
        for group in self.cgroups:
            os.mkdir(group)
        # The boot-time and monotonic clocks start near zero in the container.
        boottime = int(time.clock_gettime(time.CLOCK_BOOTTIME))
        monotonic = int(time.clock_gettime(time.CLOCK_MONOTONIC))
        env = dict(os.environ, KAV_ROOT=self.root, KAV_CGROUPS=" ".join(self.cgroups),
                   KAV_MACHINE=MACHINE, KAV_RUN_MOUNT=RUN_MOUNT)
        self.console = open(os.path.join(self.scratch, f"boot{self.boots}.log"), "wb")
        self.launcher = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--time", "--fork",
             "--boottime", str(-boottime), "--monotonic", str(-monotonic), "--", "sh", "-c", LAUNCH],
            env=env, stdin=subprocess.DEVNULL, stdout=self.console, stderr=subprocess.STDOUT,
            start_new_session=True)
        deadline = time.monotonic() + 60
        self.pid1 = None
        # unshare, then the shell that became nspawn, then (once nspawn's
        # intermediate child is gone) the container's systemd.
        while time.monotonic() < deadline and self.pid1 is None:
            for nspawn in children(self.launcher.pid):
                for child in children(nspawn):
                    if command_name(child) == "systemd":
                        self.pid1 = child
            if self.launcher.poll() is not None:
                break
            time.sleep(0.1)
        if self.pid1 is None:
            self.launcher.kill()
            self.stopped()
            raise AssertionError("the container did not start: " + self.boot_log())
        state = run(self.command("systemctl", "is-system-running", "--wait"), timeout=90)
        if state.stdout.decode().strip() not in ("running", "degraded"):
            raise AssertionError("boot: " + (state.stdout + state.stderr).decode() +
                                 self.run("systemctl", "--failed").stdout.decode())

    def boot_log(self):
        with open(self.console.name, "rb") as f:
            return f.read().decode("utf-8", "replace")[-3000:]

    def command(self, *args):
        env = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive"]
        return ["setpriv", "--bounding-set=-sys_time", "--", "nsenter", "--target", str(self.pid1), "--all",
                "--", *env, *args]

    def run(self, *args, check=False, timeout=120):
        result = run(self.command(*args), stdin=subprocess.DEVNULL, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{args}: {result.returncode}\n" + (result.stdout + result.stderr).decode())
        return result

    def stopped(self, timeout=90):
        """Waits for nspawn to end; gives its exit code. Takes its cgroups away."""
        code = None
        if self.launcher is not None:
            try:
                code = self.launcher.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                # Killing nspawn alone would leave the container running.
                self.kill_first_process()
                try:
                    code = self.launcher.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(self.launcher.pid, signal.SIGKILL)
                    code = self.launcher.wait()
            self.console.close()
        for group in self.cgroups:
            remove_cgroup(group)
        self.launcher = None
        self.pid1 = None
        return code

    def kill_first_process(self):
        if self.pid1 is not None:
            try:
                os.kill(self.pid1, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def discard(self):
        """Whatever a failed test left running goes, at once."""
        self.kill_first_process()
        self.stopped(30)

    def power_cut(self):
        """Everything in the container dies at once, nothing shuts down."""
        self.kill_first_process()
        return self.stopped()

    def shut_down(self, verb):
        run(self.command("systemctl", "--no-block", verb))
        return self.stopped()

    def path(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))

    def read(self, inside):
        with open(self.path(inside), "rb") as f:
            return f.read()

    def write(self, inside, data):
        os.makedirs(os.path.dirname(self.path(inside)), exist_ok=True)
        with open(self.path(inside), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def journal(self, identifier):
        """Entries of one program, all boots. journalctl 252 drops the first
        entry when --after-cursor meets a match, so the filter is ours."""
        result = self.run("journalctl", "--no-pager", "-a", "-o", "json", "--merge", check=True, timeout=60)
        entries = []
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            entry = json.loads(line)
            if entry.get("SYSLOG_IDENTIFIER") != identifier:
                continue
            message = entry.get("MESSAGE", "")
            if isinstance(message, list):
                message = bytes(message).decode("latin-1")
            entries.append((int(entry.get("PRIORITY", "6")), message, entry.get("_BOOT_ID", "")))
        return entries

    def data_file(self, name):
        return os.path.join(self.data, name)

    def log(self):
        return self.read(self.data_file("KAVLOR.DAT")), self.read(self.data_file("KAVLOR.BAK"))


def stamp(values):
    hour, minute, second, day, month, year = values
    return datetime.datetime(year, month, day, hour, minute, second, tzinfo=datetime.timezone.utc)


def messages(entries, text):
    return [e for e in entries if text in e[1]]


# The node exporter's textfile directory, as Debian's package makes it.
TEXTFILES = "/var/lib/prometheus/node-exporter"
METRICS = TEXTFILES + "/kavlor.prom"
METRIC_TYPES = {"kavlor_operating_seconds": "gauge", "kavlor_session_seconds_total": "counter",
                "kavlor_running": "gauge",
                "kavlor_last_event_timestamp_seconds": "gauge",
                "kavlor_last_sign_of_life_timestamp_seconds": "gauge",
                "kavlor_booked_switch_offs_total": "counter"}


def samples(text):
    """The kavlor samples of a text exposition, {name: value}, and their
    declared types."""
    values, types = {}, {}
    for line in text.splitlines():
        if line.startswith("# TYPE kavlor_"):
            _, _, name, kind = line.split()
            types[name] = kind
        elif line.startswith("kavlor_"):
            name, value = line.split()
            values[name] = float(value)
    return values, types


def sign_of_life_instant(raw):
    """The instant of KAVLOR.LEB, either version: its local time and offset
    in seconds, "2026-12-25 18:32:38 +03600", after "KAV2 L " in version 2."""
    text = raw.decode("ascii")
    if text.startswith("KAV2 "):
        text = text[7:]
    local = datetime.datetime.strptime(text[:19], "%Y-%m-%d %H:%M:%S")
    return local.replace(tzinfo=datetime.timezone.utc).timestamp() - int(text[20:26])


class Install(unittest.TestCase):
    """The package's life under systemd, in one container, boot after boot."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("booting a container needs root")
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            raise unittest.SkipTest("missing: " + " ".join(missing))
        if not CACHE_DIR:
            raise unittest.SkipTest("KAV_CONTAINER_CACHE is not set")
        if SANITIZED:
            raise unittest.SkipTest("a sanitizer build: the package is built with its own flags, "
                                    "and the build without sanitizers tests it")
        started = time.monotonic()
        cls.tarball = cached_root()
        cls.root_seconds = time.monotonic() - started
        cls.scratch = tempfile.mkdtemp(prefix="kav-container-", dir=BUILD_DIR or None)
        cls.before = host_state(cls.scratch)
        try:
            cls.new = built_package()
            cls.old = older_package(cls.new, cls.scratch, "0.9.0-1")
            cls.root = os.path.join(cls.scratch, "root")
            os.mkdir(cls.root)
            run(["tar", "-C", cls.root, "-xf", cls.tarball], check=True, timeout=300)
            cls.prepare_root()
        except BaseException:
            shutil.rmtree(cls.scratch, True)
            raise

    @classmethod
    def prepare_root(cls, root=None):
        c = Container(root or cls.root, cls.scratch)
        c.write("/etc/machine-id", "%032x\n" % random.getrandbits(128))
        os.makedirs(c.path("/var/log/journal"), exist_ok=True)
        for deb in (cls.old, cls.new):
            shutil.copy(deb, c.path("/root/"))
        # /var/lib/kavlor is a mount point, as the unit allows.
        os.makedirs(c.path("/srv/kavlor"), exist_ok=True)
        os.makedirs(c.path(DATA), exist_ok=True)
        c.write("/etc/fstab", f"/srv/kavlor {DATA} none bind 0 0\n")
        # A time service that sets nothing, for the order of the switch-on.
        c.write("/etc/systemd/system/kav-time.service",
                "[Unit]\nDefaultDependencies=no\nAfter=local-fs.target\n"
                "Before=time-set.target time-sync.target\nWants=time-sync.target\n"
                "[Service]\nType=oneshot\nRemainAfterExit=yes\nExecStart=/bin/sleep 2\n"
                "[Install]\nWantedBy=multi-user.target\n")
        os.makedirs(c.path("/etc/systemd/system/multi-user.target.wants"), exist_ok=True)
        os.symlink("/etc/systemd/system/kav-time.service",
                   c.path("/etc/systemd/system/multi-user.target.wants/kav-time.service"))
        # Of the prometheus package only promtool is there; its server is not.
        os.symlink("/dev/null", c.path("/etc/systemd/system/prometheus.service"))
        # nspawn gives each boot an id of its own, but only in the container's
        # /proc; a service with ProtectProc= mounts its own and would see the
        # host's, which no power cut changes. So the services get the boot's.
        c.write("/etc/systemd/system/kav-boot-id.service",
                "[Unit]\nDefaultDependencies=no\n[Service]\nType=oneshot\nRemainAfterExit=yes\n"
                "ExecStart=/bin/cp /proc/sys/kernel/random/boot_id /run/kav-boot-id\n")
        for unit in ("kavlor.service", "kavlor-leb.service", "kavlor-ruhe.service"):
            c.write(f"/etc/systemd/system/{unit}.d/boot-id.conf",
                    "[Unit]\nRequires=kav-boot-id.service\nAfter=kav-boot-id.service\n"
                    "[Service]\nBindReadOnlyPaths=/run/kav-boot-id:/proc/sys/kernel/random/boot_id\n")
        # A shorter interval keeps the power cuts quick; the shipped one stays.
        c.write("/etc/systemd/system/kavlor-leb.timer.d/short.conf",
                f"[Timer]\nOnUnitActiveSec=\nOnActiveSec=1s\nOnUnitActiveSec={INTERVAL}s\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def setUp(self):
        self.c = Container(self.root, self.scratch)
        self.addCleanup(self.c.discard)

    def enable_links(self):
        found = []
        for directory, dirs, names in os.walk(self.c.path("/etc/systemd/system")):
            found += [os.path.join(directory, n) for n in dirs + names if n.startswith("kavlor")
                      and not n.endswith(".d")]
        return found

    def unit(self, name, prop):
        return self.c.run("systemctl", "show", "-P", prop, name, check=True).stdout.decode().strip()

    def wait_for_sign(self, after):
        deadline = time.monotonic() + 4 * INTERVAL + 10
        while time.monotonic() < deadline:
            sign = self.c.path(self.c.data_file("KAVLOR.LEB"))
            if os.path.exists(sign) and os.stat(sign).st_mtime > after:
                return
            time.sleep(0.2)
        self.fail("no sign of life")

    def served_metrics(self):
        """The kavlor samples the node exporter serves and those of the file,
        read between two scrapes that agree, so no rewrite fell between."""
        c = self.c
        deadline = time.monotonic() + 30
        served = None
        while time.monotonic() < deadline:
            result = c.run("curl", "-fsS", "http://localhost:9100/metrics")
            if result.returncode == 0:
                text = result.stdout.decode()
                self.assertIn("\nnode_textfile_scrape_error 0\n", text)
                if served == samples(text):
                    return served, written
                served = samples(text)
                written = samples(c.read(METRICS).decode("ascii")) if os.path.exists(
                    c.path(METRICS)) else ({}, {})
            time.sleep(0.2)
        self.fail("the node exporter does not answer")

    def quiet(self):
        """Stops the sign of life, once a run under way has ended."""
        c = self.c
        c.run("systemctl", "stop", "kavlor-leb.timer", check=True)
        deadline = time.monotonic() + 30
        while self.unit("kavlor-leb.service", "ActiveState") != "inactive":
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)

    def check_metrics(self, status):
        """The served metrics agree with the file and with the log, in
        `status` ("a" running, "l" switched off); gives the values."""
        c = self.c
        (values, types), from_file = self.served_metrics()
        self.assertEqual(from_file, (values, types))
        mode = os.stat(c.path(METRICS))
        self.assertEqual((stat.S_IMODE(mode.st_mode), mode.st_uid), (0o644, 0))
        # Replaced by a rename: no temporary file is left beside it.
        self.assertEqual(os.listdir(c.path(TEXTFILES)), ["kavlor.prom"])
        history = os.path.exists(c.path(c.data_file("KAVLOR.LOG")))
        from_history = {"kavlor_session_seconds_total", "kavlor_booked_switch_offs_total"}
        expected = set(METRIC_TYPES) - (set() if history else from_history)
        self.assertEqual(types, {name: METRIC_TYPES[name] for name in expected})
        self.assertEqual(set(values), expected)
        record_status, event, hours = fields(c.read(c.data_file("KAVLOR.DAT")))
        self.assertEqual(record_status, status)
        self.assertEqual(values["kavlor_running"], 1 if status == "a" else 0)
        self.assertEqual(values["kavlor_last_event_timestamp_seconds"], stamp(event).timestamp())
        self.assertEqual(values["kavlor_last_sign_of_life_timestamp_seconds"],
                         sign_of_life_instant(c.read(c.data_file("KAVLOR.LEB"))))
        session = values["kavlor_operating_seconds"] - hours * 3600
        if status == "a":
            # The session so far, up to when the file was written.
            self.assertGreaterEqual(session, -0.01)
            self.assertLessEqual(session, mode.st_mtime - stamp(event).timestamp() + 2)
        else:
            self.assertAlmostEqual(session, 0, delta=0.01)
        linted = c.run("sh", "-c", f"promtool check metrics < {METRICS}")
        self.assertEqual((linted.returncode, (linted.stdout + linted.stderr).decode()), (0, ""))
        return values

    def test_fleet_metrics(self):
        """kavlor.prom for the node exporter: written after each event and
        each sign of life, served as written; nothing where the exporter's
        directory is missing; gone with the package."""
        c = self.c
        c.boot()
        self.assertEqual(self.unit("prometheus-node-exporter.service", "ActiveState"), "active")
        self.assertFalse(os.path.lexists(c.path(METRICS)))
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        self.wait_for_sign(0)
        # The timer waits while the values are compared.
        self.quiet()
        c.run("systemctl", "stop", "kavlor.service", check=True)
        self.check_metrics("l")
        c.run("systemctl", "start", "kavlor.service", check=True)
        switched_on = self.check_metrics("a")
        # The suspend unit: unneeded, it is stopped as soon as it has
        # started, so a switch-off and a switch-on, each with its metrics,
        # in a later second than the switch-on before.
        while time.time() < switched_on["kavlor_last_event_timestamp_seconds"] + 1:
            time.sleep(0.05)
        c.run("systemctl", "start", "kavlor-ruhe.service", check=True)
        while self.unit("kavlor-ruhe.service", "ActiveState") != "inactive":
            time.sleep(0.1)
        woken = self.check_metrics("a")
        self.assertGreater(woken["kavlor_last_event_timestamp_seconds"],
                           switched_on["kavlor_last_event_timestamp_seconds"])
        # A sign of life later: the file follows it, the counter grew.
        c.run("systemctl", "start", "kavlor-leb.timer", check=True)
        self.wait_for_sign(os.stat(c.path(METRICS)).st_mtime)
        self.quiet()
        later = self.check_metrics("a")
        self.assertGreater(later["kavlor_last_sign_of_life_timestamp_seconds"],
                           switched_on["kavlor_last_sign_of_life_timestamp_seconds"])
        for name in ("kavlor_operating_seconds", "kavlor_session_seconds_total"):
            self.assertGreaterEqual(later.get(name, 0), switched_on.get(name, 0), name)
        # After a power cut, the boot's booking and switch-on.
        c.power_cut()
        c.boot()
        self.quiet()
        after_cut = self.check_metrics("a")
        self.assertGreater(after_cut["kavlor_last_event_timestamp_seconds"],
                           later["kavlor_last_event_timestamp_seconds"])
        if "kavlor_booked_switch_offs_total" in after_cut:
            self.assertEqual(after_cut["kavlor_booked_switch_offs_total"], 1)

        # Without the exporter's directory: nothing written, nothing failed.
        c.run("mv", TEXTFILES, TEXTFILES + ".aside", check=True)
        c.run("systemctl", "start", "kavlor-leb.timer", check=True)
        c.run("systemctl", "stop", "kavlor.service", check=True)
        c.run("systemctl", "start", "kavlor.service", check=True)
        self.wait_for_sign(time.time())
        self.assertFalse(os.path.lexists(c.path(TEXTFILES)))
        for name in ("kavlor.service", "kavlor-leb.service"):
            self.assertNotEqual(self.unit(name, "Result"), "failed", name)
        # Not a warning from the units or their programs in the whole test.
        warnings = c.run("journalctl", "--no-pager", "-q", "-p", "warning", "-u", "kavlor.service",
                         "-u", "kavlor-leb.service", check=False).stdout.decode()
        self.assertEqual(warnings, "")
        c.run("mv", TEXTFILES + ".aside", TEXTFILES, check=True)

        # `systemctl clean`, even of everything, leaves the log alone.
        c.run("systemctl", "stop", "kavlor-leb.timer", "kavlor.service", check=True)
        logged = c.log()
        for name in ("kavlor.service", "kavlor-leb.service", "kavlor-ruhe.service"):
            c.run("systemctl", "clean", "--what=all", name)
        self.assertEqual(c.log(), logged)

        # Removal takes the metrics away: nothing would keep them current.
        c.run("dpkg", "--purge", "kavlor", check=True)
        self.assertFalse(os.path.lexists(c.path(METRICS)))
        self.assertEqual(self.served_metrics()[0], ({}, {}))
        self.assertEqual(c.shut_down("poweroff"), 0)
        # The next test reads a journal of its own.
        for name in os.listdir(c.path("/var/log/journal")):
            shutil.rmtree(os.path.join(c.path("/var/log/journal"), name))

    def fresh_root(self, name):
        """A root of its own for a test that must not inherit another's."""
        root = os.path.join(self.scratch, name)
        os.mkdir(root)
        self.addCleanup(shutil.rmtree, root, True)
        run(["tar", "-C", root, "-xf", self.tarball], check=True, timeout=300)
        self.prepare_root(root)
        c = Container(root, self.scratch)
        self.addCleanup(c.discard)
        self.c = c
        return c

    def boot_id(self, c):
        return c.run("cat", "/proc/sys/kernel/random/boot_id", check=True).stdout.decode().strip()

    def test_failed_start_and_its_recovery(self):
        """The recovery kavlor(1) gives, step by step: a start that fails leaves
        the crashed boot's sign of life in place; once the record is
        corrected, starting the service books the crash at that sign and
        logs the switch-on."""
        c = self.fresh_root("root-recovery")
        c.boot()
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        self.wait_for_sign(0)
        crashed_boot = self.boot_id(c)
        switched_on = c.read(c.data_file("KAVLOR.DAT"))
        self.assertEqual(fields(switched_on)[0], "a")
        # A record the anchor does not name and whose switch-on lies after
        # the clock, as a hand edit could leave it: the next start must ask.
        c.write(c.data_file("KAVLOR.DAT"), record_bytes("a", 8, 0, 0, 3, 1, 2090, 1.0))
        time.sleep(2 * INTERVAL)
        c.power_cut()
        sign = c.read(c.data_file("KAVLOR.LEB"))
        self.assertIn(crashed_boot.encode(), sign)

        c.boot()
        self.assertEqual(self.unit("kavlor.service", "ActiveState"), "failed")
        errors = c.run("journalctl", "--no-pager", "-q", "-p", "err", "-b", "-u", "kavlor.service").stdout.decode()
        self.assertIn("Keine Tastatur", errors)
        # While it is failed, no sign of life replaces the crashed boot's.
        time.sleep(2 * INTERVAL + 2)
        self.assertEqual(c.read(c.data_file("KAVLOR.LEB")), sign)

        # Correct the record (here: back to the switch-on it held), then start.
        c.write(c.data_file("KAVLOR.DAT"), switched_on)
        started = time.time()
        c.run("systemctl", "start", "kavlor.service", check=True)
        self.assertEqual(self.unit("kavlor.service", "ActiveState"), "active")
        report = c.run("journalctl", "--no-pager", "-b", "-o", "cat", "-u", "kavlor.service").stdout.decode()
        self.assertIn("nachgebucht", report)
        status, values, hours = fields(c.read(c.data_file("KAVLOR.BAK")))
        self.assertEqual(status, "l")
        sign_time = datetime.datetime.strptime(sign[7:26].decode(), "%Y-%m-%d %H:%M:%S").replace(
            tzinfo=datetime.timezone.utc)
        self.assertEqual(stamp(values), sign_time)
        _, on_values, on_hours = fields(switched_on)
        self.assertAlmostEqual(hours, on_hours + (sign_time - stamp(on_values)).total_seconds() / 3600, delta=3 / 3600)
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[0], "a")
        # The signs of life go on, now of this boot.
        self.wait_for_sign(started)
        self.assertIn(self.boot_id(c).encode(), c.read(c.data_file("KAVLOR.LEB")))

        # disable --now stops the logging and the timer with it; the timer
        # stays enabled, as the administrator left it, and writes nothing.
        c.run("systemctl", "disable", "--now", "kavlor.service", check=True)
        self.assertEqual(self.unit("kavlor-leb.timer", "ActiveState"), "inactive")
        self.assertEqual(self.unit("kavlor.service", "UnitFileState"), "disabled")
        last = c.read(c.data_file("KAVLOR.LEB"))
        c.run("systemctl", "start", "kavlor-leb.timer", check=True)
        time.sleep(INTERVAL + 2)
        self.assertEqual(c.read(c.data_file("KAVLOR.LEB")), last)
        self.assertEqual(c.shut_down("poweroff"), 0)

    def test_autopkgtest(self):
        """debian/tests as Debian's CI runs them: the real autopkgtest
        runner on the built .deb, here in the booted machine itself (its
        null virtualisation server), each test to pass."""
        c = self.fresh_root("root-autopkgtest")
        # As on a machine of its own: the services see the kernel's boot id,
        # and the service test gives kavlor.service another one itself.
        for unit in ("kavlor.service", "kavlor-leb.service", "kavlor-ruhe.service"):
            os.remove(c.path(f"/etc/systemd/system/{unit}.d/boot-id.conf"))
        source = c.path("/root/kavlor-source")
        for name in tree_files():
            if name.startswith("debian/"):
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE_DIR, name), os.path.join(source, name))
        c.boot()
        started = time.monotonic()
        result = c.run("autopkgtest", "--output-dir=/root/autopkgtest-out", "--no-built-binaries",
                       "/root/kavlor-source/",
                       "/root/" + os.path.basename(self.new), "--", "null", timeout=900)
        seconds = time.monotonic() - started
        out = (result.stdout + result.stderr).decode("utf-8", "replace")
        summary = c.read("/root/autopkgtest-out/summary").decode() if os.path.exists(
            c.path("/root/autopkgtest-out/summary")) else ""
        print(f"\nautopkgtest ({seconds:.1f} s):\n{summary}")
        results = {line.split()[0]: line.split()[1] for line in summary.splitlines() if line.strip()}
        self.assertEqual(results, {"programs": "PASS", "service": "PASS"}, out[-8000:])
        self.assertEqual(result.returncode, 0, out[-8000:])
        self.assertEqual(c.shut_down("poweroff"), 0)

    # The writers lock a file only they can open: a user's lock on the
    # data directory delays no switch-off.
    def test_switch_off_while_a_user_holds_a_lock_on_the_data_directory(self):
        c = self.fresh_root("root-lock")
        c.boot()
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[0], "a")
        before = c.journal("kavlor")
        holder = subprocess.Popen(
            c.command("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                      "flock", "-s", DATA, "-c", "touch /var/tmp/kav-held; sleep 12"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.kill)
        deadline = time.monotonic() + 10
        while not os.path.exists(c.path("/var/tmp/kav-held")):
            self.assertLess(time.monotonic(), deadline, "the user's lock was never taken")
            time.sleep(0.1)
        stopped = c.run("systemctl", "stop", "kavlor.service")
        holder.wait(timeout=30)
        new = c.journal("kavlor")[len(before):]
        self.assertEqual(stopped.returncode, 0, stopped.stderr.decode())
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[0], "l", new)
        self.assertEqual(len(messages(new, "Der Computer war seit")), 1, new)

    def test_installed_into_an_image_then_booted(self):
        """Installed into a root that never booted (no service manager runs,
        so the log is made saying "running"): its first boot counts no
        hours for the time on the shelf."""
        c = self.fresh_root("root-image")
        # The data directory as the image holds it, no mount over it.
        c.write("/etc/fstab", "")
        c.data = DATA
        # As an image build installs: chrooted, with /proc but no systemd.
        install = run(["unshare", "--mount", "--propagation", "private", "--fork", "--", "sh", "-c",
                       'mount -t proc proc "$0/proc" && exec chroot "$0" /usr/bin/env -i '
                       'PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive dpkg -i "$1"',
                       c.root, "/root/" + os.path.basename(self.new)], timeout=300)
        self.assertEqual(install.returncode, 0, (install.stdout + install.stderr).decode())
        made = c.read(c.data_file("KAVLOR.DAT"))
        status, made_at, hours = fields(made)
        self.assertEqual((status, hours), ("a", 0.0))
        time.sleep(2)  # the shelf

        c.boot()
        self.assertEqual(self.unit("kavlor.service", "ActiveState"), "active")
        report = c.run("journalctl", "--no-pager", "-b", "-o", "cat", "-u", "kavlor.service").stdout.decode()
        self.assertIn("0 Stunden", report)
        # Booked at the switch-on itself, with nothing added; then switched on.
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.BAK"))), ("l", made_at, 0.0))
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[0], "a")
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[2], 0.0)
        self.assertEqual(c.shut_down("poweroff"), 0)

    def test_life_of_the_package(self):
        c = self.c
        started = time.monotonic()
        c.boot()
        # Installation: enabled, active, log created, timer active; the
        # switch-on waited for the clock.
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.old), check=True)
        self.assertEqual(self.unit("kavlor.service", "ActiveState"), "active")
        self.assertEqual(self.unit("kavlor.service", "UnitFileState"), "enabled")
        self.assertEqual(self.unit("kavlor-leb.timer", "ActiveState"), "active")
        self.assertEqual(self.unit("kavlor-leb.timer", "UnitFileState"), "enabled")
        self.assertEqual(self.unit("kavlor-ruhe.service", "UnitFileState"), "disabled")
        dat, bak = c.log()
        self.assertEqual((len(dat), fields(dat)[0]), (20, "a"))
        self.wait_for_sign(0)
        # No journal line for a sign of life, from the program or the manager.
        self.assertEqual(c.run("journalctl", "--no-pager", "-q", "-u", "kavlor-leb.service").stdout, b"")

        # stop and start: the reports at information priority.
        c.run("systemctl", "stop", "kavlor.service", check=True)
        c.run("systemctl", "start", "kavlor.service", check=True)
        logged = c.journal("kavlor")
        self.assertTrue(messages(logged, "Der Computer war seit"), logged)
        self.assertTrue(messages(logged, "Der Computer war zum letzten mal"), logged)
        self.assertEqual({p for p, m, _ in logged if m.strip()}, {6}, logged)

        # An error reaches the journal at error priority.
        c.run("systemctl", "stop", "kavlor.service", check=True)
        good = c.read(c.data_file("KAVLOR.DAT"))
        c.write(c.data_file("KAVLOR.DAT"), record_bytes("x", 8, 0, 0, 3, 1, 1995, 1.0))
        self.assertNotEqual(c.run("systemctl", "start", "kavlor.service").returncode, 0)
        errors = c.run("journalctl", "--no-pager", "-q", "-p", "err", "-u", "kavlor.service").stdout.decode()
        self.assertIn("kavlor.service", errors)
        self.assertIn('Fehler in "KAVLOR.DAT" Datei.', errors)  # the program's own words
        # A run that would have to ask, here about a clock before the stored
        # switch-on, says why at error priority.
        c.run("systemctl", "reset-failed", "kavlor.service")
        c.write(c.data_file("KAVLOR.DAT"), record_bytes("a", 8, 0, 0, 3, 1, 2090, 1.0))
        self.assertNotEqual(c.run("systemctl", "start", "kavlor.service").returncode, 0)
        errors = c.run("journalctl", "--no-pager", "-q", "-p", "err", "-u", "kavlor.service").stdout.decode()
        self.assertIn("Keine Tastatur: die Frage kann nicht beantwortet werden.", errors)
        c.write(c.data_file("KAVLOR.DAT"), good)
        c.run("systemctl", "reset-failed", "kavlor.service")
        c.run("systemctl", "start", "kavlor.service", check=True)

        # Power cuts at random moments in an interval, after several
        # intervals of signs of life: the switch-off is booked at the last one.
        self.distances = []
        for _ in range(CUTS):
            time.sleep(3 * INTERVAL + random.uniform(0, INTERVAL))
            on, _ = c.log()
            cut = datetime.datetime.now(datetime.timezone.utc)
            c.power_cut()
            last_sign = c.read(c.data_file("KAVLOR.LEB")).decode().strip()
            self.assertEqual(host_state(self.scratch), self.before)
            time.sleep(1)  # the power stays off a moment
            c.boot()
            uptime = float(c.run("cat", "/proc/uptime", check=True).stdout.split()[0])
            booked, switched_on = c.log()[1], c.log()[0]
            status, values, hours = fields(booked)
            report = c.run("journalctl", "--no-pager", "-b", "-o", "cat", "-u", "kavlor.service").stdout.decode()
            self.assertIn("nachgebucht", report, f"cut at {cut}, last sign of life {last_sign}, record {fields(on)}, "
                          f"boot {time.time() - uptime}")
            self.assertEqual(status, "l")
            distance = (cut - stamp(values)).total_seconds()
            self.distances.append(distance)
            self.assertGreaterEqual(distance, -1)
            self.assertLessEqual(distance, INTERVAL + 5)
            # The total grew by the period to the sign of life.
            _, on_values, on_hours = fields(on)
            period = (stamp(values) - stamp(on_values)).total_seconds() / 3600
            self.assertAlmostEqual(hours, on_hours + period, delta=1e-4)
            # kavlor AN found the switch-off; KAVLOR.BAK is one save behind.
            self.assertEqual(fields(switched_on)[0], "a")
        # The switch-on came after the stand-in time service.
        self.assertLessEqual(int(self.unit("kav-time.service", "ActiveEnterTimestampMonotonic")),
                             int(self.unit("kavlor.service", "InactiveExitTimestampMonotonic")))

        # Reboot and power-off: one switch-off before, one switch-on after,
        # the switch-off while the data directory is still mounted.
        for verb, code in (("reboot", 133), ("poweroff", 0)):
            before = c.journal("kavlor")
            self.assertEqual(c.shut_down(verb), code, c.boot_log())
            c.boot()
            new = c.journal("kavlor")[len(before):]
            self.assertEqual(len(messages(new, "Der Computer war seit")), 1, new)
            self.assertEqual(len(messages(new, "Der Computer war zum letzten mal")), 1, new)
            shutdown = c.run("journalctl", "--no-pager", "-b", "-1", "-o", "cat").stdout.decode()
            self.assertLess(shutdown.index("Der Computer war seit"), shutdown.index("Unmounted var-lib-kavlor.mount"))

        # Upgrade: the log byte for byte, no restart, still enabled.
        logged = (record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5), record_bytes("a", 7, 0, 0, 3, 1, 1995, 9.5))
        c.write(c.data_file("KAVLOR.DAT"), logged[0])
        c.write(c.data_file("KAVLOR.BAK"), logged[1])
        since = self.unit("kavlor.service", "ActiveEnterTimestampMonotonic")
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        self.assertEqual(c.log(), logged)
        self.assertEqual(self.unit("kavlor.service", "ActiveEnterTimestampMonotonic"), since)
        self.assertEqual(self.unit("kavlor.service", "UnitFileState"), "enabled")
        # A unit the administrator disabled stays disabled through an
        # upgrade, each of the two on its own.
        for disabled, kept in (("kavlor-leb.timer", "kavlor.service"),
                               ("kavlor.service", "kavlor-leb.timer")):
            c.run("systemctl", "disable", disabled, check=True)
            c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
            self.assertEqual(self.unit(disabled, "UnitFileState"), "disabled", disabled)
            self.assertEqual(self.unit(kept, "UnitFileState"), "enabled", kept)
            c.run("systemctl", "enable", disabled, check=True)
        self.assertEqual(self.unit("kavlor.service", "ActiveEnterTimestampMonotonic"), since)
        c.write(c.data_file("KAVLOR.DAT"), logged[1])  # running again, for the removal

        # Removal: one switch-off, no enable link, the log kept.
        before = c.journal("kavlor")
        c.run("dpkg", "--remove", "kavlor", check=True)
        new = c.journal("kavlor")[len(before):]
        self.assertEqual(len(messages(new, "Der Computer war seit")), 1, new)
        self.assertEqual(self.enable_links(), [])
        self.assertEqual(fields(c.read(c.data_file("KAVLOR.DAT")))[0], "l")

        # Purge with /var/lib/kavlor a mount point: emptied, not removed.
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        c.run("dpkg", "--purge", "kavlor", check=True)
        self.assertEqual(c.run("ls", "-A", DATA, check=True).stdout, b"")
        self.assertEqual(c.run("mountpoint", "-q", DATA).returncode, 0)
        self.assertEqual(self.enable_links(), [])
        # And without: nothing is left.
        c.run("umount", DATA, check=True)
        c.write("/etc/fstab", "")
        c.data = DATA
        c.run("systemctl", "daemon-reload", check=True)
        c.run("dpkg", "-i", "/root/" + os.path.basename(self.new), check=True)
        c.run("dpkg", "--purge", "kavlor", check=True)
        self.assertFalse(os.path.lexists(c.path(DATA)))
        self.assertEqual(self.enable_links(), [])
        self.assertNotIn(b"kavlor", c.run("dpkg-query", "-W").stdout)

        self.assertEqual(c.shut_down("poweroff"), 0)
        self.assertEqual(host_state(self.scratch), self.before)
        self.assertEqual(processes_below(self.root), [])
        print(f"\nroot tarball: {self.root_seconds:.1f} s; container test: {time.monotonic() - started:.1f} s;"
              f" booked switch-off before the cut, s: {sorted(round(d, 2) for d in self.distances)}")


def main():
    return kavsuite.run(unittest.defaultTestLoader.loadTestsFromTestCase(Install))


if __name__ == "__main__":
    sys.exit(main())
