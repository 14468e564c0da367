#!/usr/bin/env python3
"""Manual pages, the installed tree and the Debian package, without
installing anything on this machine (container_test.py installs, in a
container of its own).

Run as `packaging_test.py <TestClass>`; exits 77 when everything was skipped,
so that ctest reports a skip.
"""

import datetime
import gzip
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import kavsuite  # noqa: E402
from kavrecord import fields, record_bytes  # noqa: E402

BUILD_DIR = os.environ.get("KAV_BUILD_DIR", "")
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MAN_DIR = os.environ.get("KAV_MAN_DIR", "")
BUILT = [p for p in os.environ.get("KAV_PROGRAMS", "").split(",") if p]
CMAKE = os.environ.get("KAV_CMAKE", "cmake")
# What packaging.BuildPackage left: the source and the binary package.
PACKAGE_DIR = os.environ.get("KAV_PACKAGE_DIR", "")
SANITIZED = os.environ.get("KAV_SANITIZED") == "1"

PROGRAMS = ("kavlor", "kavedit", "kavinit", "kavnach", "kavzeig")
PAGES = ("kavlor.1", "kavedit.1", "kavinit.1", "kavnach.1", "kavzeig.1", "kavlor.dat.5")
# Source directory below man/ and where the page is installed below share/man.
LANGUAGES = {"en": "", "de": "de/"}
UNITS = ("kavlor.service", "kavlor-leb.service", "kavlor-leb.timer", "kavlor-ruhe.service")
SERVICES = ("kavlor.service", "kavlor-leb.service", "kavlor-ruhe.service")
DATA_DIR = "/var/lib/kavlor/"
# The node exporter's textfile directory, where the units keep kavlor.prom.
METRICS_DIR = "/var/lib/prometheus/node-exporter"



def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 60)
    return subprocess.run(command, **kwargs)


def expected_tree(prefix, unit_dir=None):
    """Every file an install below `prefix` holds, relative to the root;
    the units in `unit_dir`, by default below the prefix."""
    prefix = prefix.strip("/")
    unit_dir = (unit_dir or f"{prefix}/lib/systemd/system").strip("/")
    files = {f"{prefix}/bin/{p}" for p in PROGRAMS}
    files |= {f"{prefix}/share/man/{target}man{page[-1]}/{page}.gz"
              for target in LANGUAGES.values() for page in PAGES}
    files |= {f"{unit_dir}/{unit}" for unit in UNITS}
    files |= {f"{prefix}/share/doc/kavlor/README.md", f"{prefix}/share/doc/kavlor/README.de.md",
              f"{prefix}/share/doc/kavlor/doc/usage.md",
              f"{prefix}/share/doc/kavlor/doc/kavlor.rules.yml"}
    return files


def package_tree():
    """Every file of the .deb: the install, and what debhelper adds."""
    return expected_tree("/usr", "/lib/systemd/system") | {
        "usr/share/doc/kavlor/copyright", "usr/share/doc/kavlor/changelog.Debian.gz", "usr/share/doc/kavlor/README.Debian",
        "usr/share/lintian/overrides/kavlor"}


def heading_anchor(heading):
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r"[^a-z0-9 _-]", "", heading.lower()).replace(" ", "-")


def files_below(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found




# --- running the programs --------------------------------------------------

def run_program(path, *args):
    """The program as a service runs it: no terminal, no input, no clock rights."""
    command = [path, *args]
    if os.geteuid() == 0:
        command = ["setpriv", "--bounding-set=-sys_time", "--"] + command
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TZ": "UTC"}
    started = time.monotonic()
    result = run(command, stdin=subprocess.DEVNULL, env=env, start_new_session=True, timeout=20)
    return result, time.monotonic() - started


def stamp(values):
    hour, minute, second, day, month, year = values
    return datetime.datetime(year, month, day, hour, minute, second)


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)


class LoggerRuns:
    """A switch-on after a switch-off and the switch-off that follows, on the
    files in a fresh directory, and a wrong command word."""

    def check_logging_cycle(self, kavlor):
        data = tempfile.mkdtemp(prefix="kav-pkg-data-")
        self.addCleanup(shutil.rmtree, data, True)
        dat, bak = os.path.join(data, "KAVLOR.DAT"), os.path.join(data, "KAVLOR.BAK")
        off = record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5)
        for name in (dat, bak):
            with open(name, "wb") as f:
                f.write(off)

        before = now_utc()
        result, _ = run_program(kavlor, "an", data + "/")
        after = now_utc()
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, out + result.stderr.decode("utf-8", "replace"))
        self.assertIn("Der Computer war zum letzten mal um 8:05.09 am 3.1.1995 in Betrieb.", out)
        self.assertIn("Bis jetzt insgesamt 12.5 Betriebsstunden.", out)
        with open(dat, "rb") as f:
            on = f.read()
        with open(bak, "rb") as f:
            self.assertEqual(f.read(), off)
        status, values, hours = fields(on)
        self.assertEqual((len(on), status, hours), (20, "a", 12.5))
        self.assertTrue(before - datetime.timedelta(seconds=1) <= stamp(values)
                        <= after + datetime.timedelta(seconds=1), values)

        result, _ = run_program(kavlor, "AUS", data + "/")
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, out)
        self.assertIn("Der Computer war seit ", out)
        self.assertIn("Bis jetzt insgesamt 12.5 Betriebsstunden.", out)
        with open(bak, "rb") as f:
            self.assertEqual(f.read(), on)
        with open(dat, "rb") as f:
            status, _, hours = fields(f.read())
        self.assertEqual(status, "l")
        self.assertGreaterEqual(hours, 12.5)
        self.assertLess(hours, 12.51)

    def check_wrong_command_word(self, kavlor):
        result, seconds = run_program(kavlor, "XYZ")
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 2, out)
        self.assertIn("Ung\u00fcltige Parameter !!!", out)
        self.assertGreaterEqual(seconds, 2.9)  # the message stays for three seconds
        self.assertLess(seconds, 10)


# --- the unit --------------------------------------------------------------

def read_unit(path):
    """Unit file as {section: {key: [values]}}; a repeated key adds a value."""
    unit, section = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("[") and line.endswith("]"):
                section = unit.setdefault(line[1:-1], {})
                continue
            key, _, value = line.partition("=")
            section.setdefault(key.strip(), []).append(value.strip())
    return unit


def metrics_command(bindir):
    return f"-{bindir}/kavzeig METRIK --ziel={METRICS_DIR}/ {DATA_DIR}"


def words(unit, section, key):
    return " ".join(unit.get(section, {}).get(key, [])).split()


TRACED_CALL = re.compile(r"^(?:\d+ +)?([a-z_0-9]+)\(")


def system_call_set(name):
    """The system calls a filter entry names; groups (@name) resolved."""
    if not name.startswith("@"):
        return {name}
    listing = run(["systemd-analyze", "syscall-filter", "--no-pager", name], check=True)
    calls = set()
    for line in listing.stdout.decode().splitlines()[1:]:
        line = line.strip()
        if line and not line.startswith("#"):
            calls |= system_call_set(line)
    return calls


def systemd_analyze_usable(scratch):
    """Whether `systemd-analyze verify` works here: a unit known to be good
    must pass without a word."""
    probe = os.path.join(scratch, "kav-probe.service")
    with open(probe, "w", encoding="utf-8") as f:
        f.write("[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n")
    result = run(["systemd-analyze", "verify", "--man=no", probe])
    return result.returncode == 0 and not (result.stdout + result.stderr).strip()


class UnitChecks:
    def check_unit(self, path, bindir):
        unit = read_unit(path)
        service = unit["Service"]
        self.assertEqual(service["Type"], ["oneshot"])
        self.assertEqual(service["RemainAfterExit"], ["yes"])
        # A missed switch-off is booked before the switch-on; its failure
        # does not keep the switch-on from being logged.
        self.assertEqual(service["ExecStartPre"], [f"-{bindir}/kavnach {DATA_DIR}"])
        self.assertEqual(service["ExecStart"], [f"{bindir}/kavlor AN {DATA_DIR}"])
        self.assertEqual(service["ExecStop"], [f"{bindir}/kavlor AUS {DATA_DIR}"])
        # The metrics after each event, never failing it.
        metrics = [metrics_command(bindir)]
        self.assertEqual((service["ExecStartPost"], service["ExecStopPost"]), (metrics, metrics))
        # No unit names the log as its state, or `systemctl clean
        # --what=state` on it would delete the log; each may write it.
        for name in SERVICES:
            each = read_unit(os.path.join(os.path.dirname(path), name))
            self.assertNotIn("StateDirectory", each["Service"], name)
            self.assertIn("/var/lib/kavlor", words(each, "Service", "ReadWritePaths"), name)
            self.assertIn("/var/lib/kavlor", words(each, "Unit", "RequiresMountsFor"), name)
            # "-": a missing exporter directory keeps no unit from starting.
            self.assertIn("-" + METRICS_DIR, words(each, "Service", "ReadWritePaths"), name)
        # Ordered after the clock is set, never pulling in time-sync.target.
        self.assertIn("time-sync.target", words(unit, "Unit", "After"))
        self.assertNotIn("time-sync.target", words(unit, "Unit", "Wants") + words(unit, "Unit", "Requires"))
        # The switch-off must run while the file systems are still mounted.
        self.assertNotEqual(unit["Unit"].get("DefaultDependencies"), ["no"])
        self.assertIn("local-fs.target", words(unit, "Unit", "After"))
        self.assertIn("/var/lib/kavlor", words(unit, "Unit", "RequiresMountsFor"))
        self.assertEqual(unit["Install"]["WantedBy"], ["multi-user.target"])
        self.assertEqual(service["RuntimeDirectory"], ["kavlor"])

    def check_sign_of_life_units(self, directory, bindir):
        timer = read_unit(os.path.join(directory, "kavlor-leb.timer"))
        # As the source sets it; the pages are compared with that (Documents).
        shipped = read_unit(os.path.join(SOURCE_DIR, "packaging", "kavlor-leb.timer"))
        self.assertEqual(timer["Timer"]["OnUnitActiveSec"], shipped["Timer"]["OnUnitActiveSec"])
        self.assertEqual(timer["Timer"]["AccuracySec"], ["1s"])
        # Signs of life only while kavlor.service is active: the timer stops
        # with it and, enabled, starts with it; the service checks the
        # runtime directory that exists only while kavlor.service is active.
        self.assertEqual(words(timer, "Install", "WantedBy"), ["timers.target", "kavlor.service"])
        self.assertEqual(words(timer, "Unit", "PartOf"), ["kavlor.service"])
        service = read_unit(os.path.join(directory, "kavlor-leb.service"))
        self.assertEqual(service["Service"]["ExecStart"], [f"{bindir}/kavnach LEBT {DATA_DIR}"])
        self.assertEqual(service["Service"]["ExecStartPost"], [metrics_command(bindir)])
        # The first sign of life of a boot comes after the booking.
        self.assertIn("kavlor.service", words(service, "Unit", "After"))
        self.assertEqual(service["Service"]["LogLevelMax"], ["notice"])
        self.assertEqual(service["Unit"]["ConditionPathIsDirectory"], ["/run/kavlor"])
        sleep = read_unit(os.path.join(directory, "kavlor-ruhe.service"))
        self.assertEqual(sleep["Service"]["ExecStart"], [f"{bindir}/kavlor AUS {DATA_DIR}"])
        self.assertEqual(sleep["Service"]["ExecStop"], [f"{bindir}/kavlor AN {DATA_DIR}"])
        self.assertEqual((sleep["Service"]["ExecStartPost"], sleep["Service"]["ExecStopPost"]),
                         ([metrics_command(bindir)], [metrics_command(bindir)]))
        self.assertIn("sleep.target", words(sleep, "Unit", "Before"))
        self.assertEqual(sleep["Install"]["WantedBy"], ["sleep.target"])
        # Its switch-offs are marked in the history as ones before sleep.
        self.assertEqual(sleep["Service"].get("Environment"), ["KAVLOR_CAUSE=suspend"])

    def verify_unit(self, path, root, bindir, man_dir):
        """`systemd-analyze verify` on a copy whose program paths point into
        the scratch root; the Documentation= pages are looked up there too."""
        scratch = tempfile.mkdtemp(prefix="kav-pkg-verify-")
        self.addCleanup(shutil.rmtree, scratch, True)
        if not systemd_analyze_usable(scratch):
            self.skipTest("systemd-analyze verify does not work here")
        relocated = []
        for unit in UNITS:
            with open(os.path.join(os.path.dirname(path), unit), encoding="utf-8") as f:
                text = f.read()
            relocated.append(os.path.join(scratch, unit))
            with open(relocated[-1], "w", encoding="utf-8") as f:
                f.write(text.replace(bindir + "/", root.rstrip("/") + bindir + "/"))
        env = dict(os.environ, MANPATH=man_dir)
        result = run(["systemd-analyze", "verify", *relocated], env=env)
        self.assertEqual((result.returncode, (result.stdout + result.stderr).decode()), (0, ""))

    def check_exposure(self, path):
        """`systemd-analyze security` rates every service 2.0 or better."""
        for service in SERVICES:
            unit = os.path.join(os.path.dirname(path), service)
            result = run(["systemd-analyze", "security", "--offline=yes", "--no-pager", unit])
            out = result.stdout.decode()
            level = re.search(r"Overall exposure level for " + re.escape(service) + r": ([0-9.]+)", out)
            self.assertIsNotNone(level, out + result.stderr.decode())
            self.assertLessEqual(float(level.group(1)), 2.0, service + "\n" + out)

    def check_system_calls(self, path, program, runs):
        """Every system call `program` makes in `runs` (arguments and exit
        code; "DATA/" stands for a fresh data directory) passes the unit's
        system-call filter; and it does its job without any capability, as
        the unit runs it."""
        if SANITIZED:
            self.skipTest("a sanitizer build makes other system calls than the shipped programs")
        unit = read_unit(path)
        allowed, denied = set(), set()
        for value in unit["Service"].get("SystemCallFilter", []):
            # A leading ~ turns the whole list into a deny list.
            target = denied if value.startswith("~") else allowed
            for entry in value.lstrip("~").split():
                target |= system_call_set(entry)
        self.assertTrue(allowed, "the unit allows no system call at all")
        data = tempfile.mkdtemp(prefix="kav-pkg-calls-")
        self.addCleanup(shutil.rmtree, data, True)
        off = record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            with open(os.path.join(data, name), "wb") as f:
                f.write(off)
        made = set()
        for args, code in runs:
            args = [a.replace("DATA/", data + "/") for a in args]
            trace = os.path.join(data, "trace")
            confined = ["setpriv", "--bounding-set=-all", "--inh-caps=-all", "--no-new-privs", "--"]
            result, _ = run_program(*confined, "strace", "-f", "-qq", "-o", trace, program, *args)
            self.assertEqual(result.returncode, code, result.stderr.decode())
            with open(trace, encoding="utf-8") as f:
                made |= {m.group(1) for m in map(TRACED_CALL.match, f) if m}
        self.assertTrue(made & {"pwrite64", "write", "rename", "renameat", "renameat2"}, made)
        self.assertEqual(made - (allowed - denied), set())
        return data


# --- the tests -------------------------------------------------------------

class ManualPages(unittest.TestCase):
    """Every page renders without a single warning."""

    def pages(self):
        return [os.path.join(MAN_DIR, language, page) for language in LANGUAGES for page in PAGES]

    def test_sources_are_plain_ascii(self):
        # Umlauts are written as roff escapes, so no reader depends on the locale.
        for page in self.pages():
            with open(page, "rb") as f:
                data = f.read()
            self.assertTrue(data.isascii(), page)

    def test_groff_without_warnings(self):
        for page in self.pages():
            for device in ("-Tps", "-Tutf8"):
                result = run(["groff", "-ww", "-b", "-z", "-man", device, page])
                self.assertEqual((result.returncode, result.stderr.decode()), (0, ""),
                                 f"{page} {device}")

    def test_mandoc_lint_without_warnings(self):
        for page in self.pages():
            result = run(["mandoc", "-T", "lint", "-W", "warning", page])
            self.assertEqual((result.returncode, (result.stdout + result.stderr).decode()),
                             (0, ""), page)

    def test_man_renders_at_80_columns(self):
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "MANWIDTH": "80"}
        for page in self.pages():
            result = run(["man", "--warnings=w", "-l", "-P", "cat", page], env=env)
            self.assertEqual((result.returncode, result.stderr.decode()), (0, ""), page)
            lines = result.stdout.decode("utf-8").splitlines()
            self.assertTrue(any(line.startswith("NAME") for line in lines), page)
            self.assertLessEqual(max(len(line) for line in lines), 80, page)


class InstallTree(unittest.TestCase, LoggerRuns, UnitChecks):
    """`cmake --install` with DESTDIR and a prefix other than the configured one."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kav-pkg-install-")
        cls.stage = os.path.join(cls.scratch, "stage")
        cls.prefix = os.path.join(cls.scratch, "prefix")  # lies in scratch even without DESTDIR
        env = dict(os.environ, DESTDIR=cls.stage)
        result = run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix], env=env)
        if result.returncode != 0:
            shutil.rmtree(cls.scratch, True)
            raise AssertionError(result.stdout.decode() + result.stderr.decode())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def staged(self, relative=""):
        return os.path.join(self.stage + self.prefix, relative)

    def test_exactly_the_expected_files_below_destdir(self):
        self.assertFalse(os.path.exists(self.prefix), "DESTDIR was ignored")
        self.assertEqual(files_below(self.stage), expected_tree(self.prefix))
        for program in PROGRAMS:
            self.assertTrue(os.access(self.staged("bin/" + program), os.X_OK), program)

    def test_installed_pages_are_the_sources(self):
        for language, target in LANGUAGES.items():
            for page in PAGES:
                with gzip.open(self.staged(f"share/man/{target}man{page[-1]}/{page}.gz"), "rb") as f:
                    installed = f.read()
                with open(os.path.join(MAN_DIR, language, page), "rb") as f:
                    self.assertEqual(installed, f.read(), f"{language}/{page}")

    def test_man_finds_the_page_of_the_locale(self):
        # man picks de/man1 under a German locale and man1 otherwise. -L names
        # the locale man searches for, so this holds where de_DE is not built.
        manpath = self.staged("share/man")
        for lang, language in (("de_DE.UTF-8", "de"), ("C.UTF-8", "en")):
            env = {"PATH": "/usr/bin:/bin", "MANPATH": manpath, "LANG": "C.UTF-8"}
            result = run(["man", "-L", lang, "-w", "kavlor"], env=env)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            with gzip.open(result.stdout.decode().strip(), "rb") as f:
                shown = f.read()
            with open(os.path.join(MAN_DIR, language, "kavlor.1"), "rb") as f:
                self.assertEqual(shown, f.read(), lang)

    def test_installed_documents_link_only_to_installed_files(self):
        doc_dir = self.staged("share/doc/kavlor")
        documents = [os.path.join(d, n) for d, _, names in os.walk(doc_dir) for n in names
                     if n.endswith(".md")]
        self.assertEqual(len(documents), 3)
        for document in documents:
            with open(document, encoding="utf-8") as f:
                text = f.read()
            anchors = {}
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                path, _, anchor = target.partition("#")
                if re.match(r"[a-z]+:", path):
                    continue  # a web address
                linked = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                self.assertTrue(os.path.isfile(linked), f"{document}: {target}")
                if anchor:
                    if linked not in anchors:
                        with open(linked, encoding="utf-8") as f:
                            anchors[linked] = {heading_anchor(h) for h in
                                               re.findall(r"^#+ (.+)$", f.read(), re.M)}
                    self.assertIn(anchor, anchors[linked], f"{document}: {target}")

    def test_unit_names_the_installed_logger(self):
        self.check_unit(self.staged("lib/systemd/system/kavlor.service"), self.prefix + "/bin")
        self.check_sign_of_life_units(self.staged("lib/systemd/system"), self.prefix + "/bin")

    def test_unit_verifies(self):
        self.verify_unit(self.staged("lib/systemd/system/kavlor.service"), self.stage,
                         self.prefix + "/bin", self.staged("share/man"))

    def test_installed_logger_keeps_the_log(self):
        self.check_logging_cycle(self.staged("bin/kavlor"))


class DebianPackage(unittest.TestCase, LoggerRuns, UnitChecks):
    """The .deb that dpkg-buildpackage made, unpacked into a scratch root,
    and the source package beside it."""

    @classmethod
    def setUpClass(cls):
        if SANITIZED:
            raise unittest.SkipTest("a sanitizer build: the package is built with its own flags, "
                                    "and the build without sanitizers tests it")
        if not PACKAGE_DIR or not os.path.isdir(PACKAGE_DIR):
            raise unittest.SkipTest("no package was built (packaging.BuildPackage)")
        found = {}
        for name in sorted(os.listdir(PACKAGE_DIR)):
            kind = name.rsplit(".", 1)[-1]
            if kind in ("deb", "dsc", "changes") and "-dbgsym_" not in name:
                found.setdefault(kind, []).append(os.path.join(PACKAGE_DIR, name))
        if sorted(found) != ["changes", "deb", "dsc"] or any(len(v) != 1 for v in found.values()):
            raise AssertionError(f"not one .deb, .dsc and .changes in {PACKAGE_DIR}: {found}")
        cls.deb, cls.dsc, cls.changes = found["deb"][0], found["dsc"][0], found["changes"][0]
        cls.scratch = tempfile.mkdtemp(prefix="kav-pkg-deb-")
        cls.root = os.path.join(cls.scratch, "root")
        result = run(["dpkg", "-x", cls.deb, cls.root])
        if result.returncode != 0:
            shutil.rmtree(cls.scratch, True)
            raise AssertionError(result.stderr.decode())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def control(self, field):
        return run(["dpkg-deb", "-f", self.deb, field]).stdout.decode().strip()

    def test_control_fields(self):
        self.assertEqual(self.control("Package"), "kavlor")
        arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual(self.control("Architecture"), arch)
        # The version of the first changelog entry, whose upstream part is
        # the one CMake builds.
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
            upstream = re.search(r"project\(kavlor VERSION ([0-9.]+)", f.read()).group(1)
        self.assertRegex(self.control("Version"), "^" + re.escape(upstream) + r"-\d+$")

    def test_depends_names_the_package_of_every_linked_library(self):
        depends = {d.split("(")[0].strip() for d in self.control("Depends").replace("|", ",").split(",")}
        for program in PROGRAMS:
            binary = os.path.join(self.root, "usr/bin", program)
            listing = run(["ldd", binary]).stdout.decode()
            for line in listing.splitlines():
                path = line.split("=>")[-1].split("(")[0].strip()
                if not path.startswith("/"):
                    continue  # the vDSO
                owner = self.owning_package(path)
                self.assertIn(owner, depends, f"{program} links {path}")

    def owning_package(self, path):
        # Merged /usr: dpkg may know the file under /lib or under /usr/lib.
        candidates = [path, os.path.realpath(path)]
        candidates += [c[len("/usr"):] if c.startswith("/usr/") else "/usr" + c for c in list(candidates)]
        for candidate in candidates:
            result = run(["dpkg-query", "-S", candidate])
            if result.returncode == 0:
                return result.stdout.decode().split(":")[0].strip()
        self.fail("no package owns " + path)

    def unit(self):
        return os.path.join(self.root, "lib/systemd/system/kavlor.service")

    def test_files_and_maintainer_scripts(self):
        self.assertEqual(files_below(self.root), package_tree())
        control = os.path.join(self.scratch, "control")
        run(["dpkg-deb", "-e", self.deb, control], check=True)
        # No preinst: nothing is stopped before an upgrade.
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums", "postinst", "postrm", "prerm"])
        for script in ("postinst", "postrm", "prerm"):
            self.assertTrue(os.access(os.path.join(control, script), os.X_OK), script)

    def test_lintian_finds_nothing_in_source_changes_and_binary(self):
        # Every tag down to the pedantic ones; an override that no longer
        # matches is reported too (unused-override).
        result = run(["lintian", "--pedantic", "--info", "--display-experimental", "--fail-on",
                      "error,warning,info,pedantic,experimental", self.dsc, self.changes, self.deb],
                     timeout=300)
        out = result.stdout.decode()
        print("\nlintian --pedantic --info: " + (out.strip() or "no tag"))
        self.assertEqual((result.returncode, out), (0, ""), result.stderr.decode())

    def test_every_lintian_override_says_why(self):
        for name in ("debian/kavlor.lintian-overrides", "debian/source/lintian-overrides"):
            with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
                lines = f.read().splitlines()
            self.assertTrue(lines, name)
            # Each override, or the group of them it belongs to, follows a
            # comment that says why.
            for number, line in enumerate(lines):
                if line and not line.startswith("#"):
                    above = number - 1
                    while above >= 0 and lines[above] and not lines[above].startswith("#"):
                        above -= 1
                    self.assertTrue(above >= 0 and lines[above].startswith("#"),
                                    f"{name}:{number + 1}: {line} has no comment above it")

    def test_changelog_and_version_name_the_package_version(self):
        version = self.control("Version")
        with gzip.open(os.path.join(self.root, "usr/share/doc/kavlor/changelog.Debian.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"kavlor ({version}) "))
        for program in PROGRAMS:
            result, _ = run_program(os.path.join(self.root, "usr/bin", program), "--version")
            self.assertEqual(result.stdout.decode(), f"{program} {version.split('-')[0]}\n")

    def test_unit_names_the_packaged_logger(self):
        self.check_unit(self.unit(), "/usr/bin")
        self.check_sign_of_life_units(os.path.dirname(self.unit()), "/usr/bin")

    def test_unit_verifies(self):
        self.verify_unit(self.unit(), self.root, "/usr/bin", os.path.join(self.root, "usr/share/man"))

    def test_unit_is_hardened(self):
        self.check_exposure(self.unit())

    def test_units_allow_every_system_call_of_their_programs(self):
        bin_dir = os.path.join(self.root, "usr/bin")
        data = self.check_system_calls(self.unit(), os.path.join(bin_dir, "kavlor"),
                                       ((["AN", "DATA/"], 0), (["AUS", "DATA/"], 0), (["XYZ"], 2)))
        with open(os.path.join(data, "KAVLOR.DAT"), "rb") as f:
            self.assertEqual(fields(f.read())[0], "l")  # saved without a capability
        sign_of_life = os.path.join(os.path.dirname(self.unit()), "kavlor-leb.service")
        data = self.check_system_calls(sign_of_life, os.path.join(bin_dir, "kavnach"),
                                       ((["LEBT", "DATA/"], 0), (["LEBT", "DATA/"], 0), (["DATA/"], 0)))
        with open(os.path.join(data, "KAVLOR.LEB"), "rb") as f:
            self.assertEqual(len(f.read()), 97)  # written without a capability
        # The metrics, written twice (the second replaces the first) and
        # skipped where the directory is missing, under both units' filters.
        metrics = ((["METRIK", "--ziel=DATA/", "DATA/"], 0), (["METRIK", "--ziel=DATA/", "DATA/"], 0),
                   (["METRIK", "--ziel=DATA/missing/", "DATA/"], 0))
        for unit in (self.unit(), sign_of_life):
            data = self.check_system_calls(unit, os.path.join(bin_dir, "kavzeig"), metrics)
            with open(os.path.join(data, "kavlor.prom"), encoding="ascii") as f:
                self.assertIn("\nkavlor_running 0\n", f.read())
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(data, "kavlor.prom")).st_mode), 0o644)
            self.assertFalse(os.path.exists(os.path.join(data, "missing")))

    def test_packaged_logger_runs_without_a_terminal(self):
        kavlor = os.path.join(self.root, "usr/bin/kavlor")
        self.check_logging_cycle(kavlor)
        self.check_wrong_command_word(kavlor)

    # --- the maintainer scripts, run here with stand-ins for the service
    # manager's helpers, in a mount namespace whose /var/lib and /run are
    # empty, so that nothing of this machine is touched.

    def maintainer_script(self, script, *args, was_enabled=(), installed=(), systemd=True,
                          data=None, data_mount=False):
        """Runs the package's `script` with `args`; gives the helpers'
        calls as (helper, verb, units) and the data directory's files
        afterwards ({name: bytes}, None when it is gone). `was_enabled`
        and `installed` are the units the helper says so of; `data` the
        files the directory holds beforehand."""
        scratch = tempfile.mkdtemp(prefix="kav-pkg-script-")
        self.addCleanup(shutil.rmtree, scratch, True)
        control = os.path.join(scratch, "control")
        run(["dpkg-deb", "-e", self.deb, control], check=True)
        stubs = os.path.join(scratch, "stubs")
        os.mkdir(stubs)
        for helper in ("deb-systemd-helper", "deb-systemd-invoke", "systemctl"):
            with open(os.path.join(stubs, helper), "w", encoding="utf-8") as f:
                f.write(MAINTAINER_STUB)
            os.chmod(os.path.join(stubs, helper), 0o755)
        given = os.path.join(scratch, "given")
        os.mkdir(given)
        for name, content in (data or {}).items():
            with open(os.path.join(given, name), "wb") as f:
                f.write(content)
        calls, left = os.path.join(scratch, "calls"), os.path.join(scratch, "left")
        env = {"PATH": f"{stubs}:{self.root}/usr/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
               "KAV_CALLS": calls, "KAV_WAS_ENABLED": " ".join(was_enabled),
               "KAV_INSTALLED": " ".join(installed), "KAV_SYSTEMD": "1" if systemd else "",
               "KAV_DATA": given if data is not None else "", "KAV_DATA_MOUNT": "1" if data_mount else "",
               "KAV_LEFT": left}
        namespace = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            namespace.insert(1, "--map-root-user")
        result = run([*namespace, "--", "sh", "-c", MAINTAINER_RUN, "sh", os.path.join(control, script), *args],
                     env=env, stdin=subprocess.DEVNULL)
        if result.returncode == 125 or b"unshare failed" in result.stderr:
            self.skipTest("no mount namespace here: " + result.stderr.decode())
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode())
        found = []
        if os.path.exists(calls):
            with open(calls, encoding="utf-8") as f:
                for line in f:
                    helper, verb, *units = [w for w in line.split() if w != "--quiet"]
                    found.append((helper, verb, tuple(units)))
        files = None
        if os.path.isdir(left):
            files = {}
            for name in os.listdir(left):
                with open(os.path.join(left, name), "rb") as f:
                    files[name] = f.read()
        return found, files

    @staticmethod
    def units_of(calls, helper, verb):
        return {u for h, v, units in calls if (h, v) == (helper, verb) for u in units}

    def test_first_installation_creates_the_log_then_enables_and_starts_both_units(self):
        for systemd in (True, False):
            calls, files = self.maintainer_script("postinst", "configure", systemd=systemd)
            self.assertEqual(self.units_of(calls, "deb-systemd-helper", "enable"),
                             {"kavlor.service", "kavlor-leb.timer"}, calls)
            started = self.units_of(calls, "deb-systemd-invoke", "start")
            # Where no service manager runs (an image being built) nothing starts.
            self.assertEqual(started, {"kavlor.service", "kavlor-leb.timer"} if systemd else set(), calls)
            self.assertNotIn("kavlor-ruhe.service", self.units_of(calls, "deb-systemd-invoke", "restart"))
            self.assertEqual(sorted(files),
                             ["KAVLOR.ANK", "KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.LOG", "KAVLOR.SPR"])
            self.assertEqual(fields(files["KAVLOR.DAT"])[0], "a")

    def test_upgrade_keeps_the_log_and_what_the_administrator_chose(self):
        logged = {"KAVLOR.DAT": record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5),
                  "KAVLOR.BAK": record_bytes("a", 7, 0, 0, 3, 1, 1995, 9.5)}
        units = ("kavlor.service", "kavlor-leb.timer", "kavlor-ruhe.service")
        # (units the administrator left enabled, those enabled again)
        for enabled in (("kavlor.service",), ("kavlor-leb.timer",), units):
            calls, files = self.maintainer_script("postinst", "configure", "0.9.0-1", was_enabled=enabled,
                                                  installed=units, data=logged)
            self.assertEqual(files, logged)
            self.assertEqual(self.units_of(calls, "deb-systemd-helper", "enable"), set(enabled), calls)
            # Nothing is stopped or restarted; a start leaves a running unit
            # alone and starts no disabled one (deb-systemd-invoke's rule).
            self.assertEqual({v for h, v, _ in calls if h == "deb-systemd-invoke"}, {"start"}, calls)
            self.assertNotIn("kavlor-ruhe.service", self.units_of(calls, "deb-systemd-invoke", "start"))
        calls, _ = self.maintainer_script("prerm", "upgrade")
        self.assertEqual(calls, [])

    def test_removal_stops_and_forgets_the_units_and_purge_deletes_the_log(self):
        calls, _ = self.maintainer_script("prerm", "remove")
        self.assertEqual(self.units_of(calls, "deb-systemd-invoke", "stop"), {"kavlor.service", "kavlor-leb.timer"})
        logged = {"KAVLOR.DAT": record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5)}
        calls, files = self.maintainer_script("postrm", "remove", data=logged)
        self.assertEqual(files, logged)
        self.assertEqual(self.units_of(calls, "deb-systemd-helper", "purge"),
                         {"kavlor.service", "kavlor-leb.timer", "kavlor-ruhe.service"})
        # A mount point is emptied, a directory removed.
        for mount, left in ((True, {}), (False, None)):
            _, files = self.maintainer_script("postrm", "purge", data=logged, data_mount=mount)
            self.assertEqual(files, left, mount)


# The stand-in of deb-systemd-helper, deb-systemd-invoke and systemctl:
# logs its arguments. Like deb-systemd-helper, it says a unit was enabled
# when it knows nothing of it (a first installation), else as
# KAV_WAS_ENABLED names; debian-installed as KAV_INSTALLED names.
MAINTAINER_STUB = """#!/bin/sh
echo "${0##*/} $*" >> "$KAV_CALLS"
[ "$1" = --quiet ] && shift
named() {
    for unit in $1; do
        [ "$unit" = "$2" ] && return 0
    done
    return 1
}
case "$1" in
    was-enabled) ! named "$KAV_INSTALLED" "$2" || named "$KAV_WAS_ENABLED" "$2" ;;
    debian-installed) named "$KAV_INSTALLED" "$2" ;;
    *) exit 0 ;;
esac
"""

# Runs a maintainer script in a mount namespace: empty /var/lib and /run,
# the data directory as given (or a mount point), the metrics file beside
# it; then copies what is left of the data directory out.
MAINTAINER_RUN = r"""set -e
mount -t tmpfs tmpfs /var/lib
mount -t tmpfs tmpfs /run
mkdir -p /var/lib/prometheus/node-exporter
echo 'kavlor_running 1' > /var/lib/prometheus/node-exporter/kavlor.prom
[ -z "$KAV_SYSTEMD" ] || mkdir -p /run/systemd/system
if [ -n "$KAV_DATA_MOUNT" ]; then
    mkdir /var/lib/kavlor
    mount -t tmpfs tmpfs /var/lib/kavlor
fi
if [ -n "$KAV_DATA" ]; then
    mkdir -p /var/lib/kavlor
    cp -a "$KAV_DATA"/. /var/lib/kavlor/
fi
"$@"
if [ -d /var/lib/kavlor ]; then
    cp -a /var/lib/kavlor "$KAV_LEFT"
fi
if [ "$1" != "${1%postrm}" ] && [ -e /var/lib/prometheus/node-exporter/kavlor.prom ]; then
    case "$2" in remove|purge) echo "the metrics file is left" >&2; exit 1 ;; esac
fi
"""


class BuildDefaults(unittest.TestCase):
    """What a configure without a build type builds, and the suite's parts
    as options of the cache."""

    PARTS = ("KAV_UNIT_TESTS", "KAV_E2E_TESTS", "KAV_PACKAGING_TESTS", "KAV_FUZZ_TESTS",
             "KAV_FORMAT_CHECK", "KAV_BENCHMARKS")

    def test_no_build_type_gives_an_optimised_hardened_build(self):
        scratch = tempfile.mkdtemp(prefix="kav-pkg-configure-")
        self.addCleanup(shutil.rmtree, scratch, True)
        result = run([CMAKE, "-S", SOURCE_DIR, "-B", scratch, "-DKAV_BUILD_TESTS=OFF"], timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        with open(os.path.join(scratch, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        self.assertTrue(commands)
        for entry in commands:
            flags = entry["command"].split()
            self.assertIn("-O2", flags, entry["file"])
            self.assertIn("-D_FORTIFY_SOURCE=2", flags, entry["file"])
        # The programs run at every boot, shutdown and sign of life load
        # nothing but the C library.
        result = run([CMAKE, "--build", scratch, "-j4", "--target", "kavlor", "kavnach"], timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        for program in ("kavlor", "kavnach"):
            listing = run(["readelf", "-d", os.path.join(scratch, program)], check=True).stdout.decode()
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", listing)
            self.assertTrue(needed, program)
            self.assertEqual([n for n in needed if not n.startswith(("libc.so", "ld-linux"))], [],
                             program)

    def test_every_part_is_listed_by_cmake_lh(self):
        result = run([CMAKE, "-N", "-LH", BUILD_DIR])
        listed = dict(re.findall(r"^(KAV_[A-Z0-9_]+):BOOL=(ON|OFF)$", result.stdout.decode(), re.M))
        # This test runs, so the suite is on, and with it its parts.
        self.assertEqual(listed.get("KAV_BUILD_TESTS"), "ON")
        for part in self.PARTS:
            self.assertIn(part, listed)


class Documents(unittest.TestCase):
    """The English and German pages say the same, section by section, and a
    number stated in several places agrees with the unit that sets it."""

    # Section headings of the manual pages, English to German.
    MAN_SECTIONS = {"NAME": "NAME", "SYNOPSIS": "\\(:UBERSICHT", "DESCRIPTION": "BESCHREIBUNG",
                    "OPTIONS": "OPTIONEN", "EXIT STATUS": "EXIT-STATUS", "DIAGNOSTICS": "DIAGNOSE",
                    "FILES": "DATEIEN", "EXAMPLES": "BEISPIELE", "SEE ALSO": "SIEHE AUCH"}

    @staticmethod
    def man_headings(path):
        """(level, title) of every .SH and .SS, in order."""
        with open(path, encoding="ascii") as f:
            return [(m.group(1), m.group(2).strip().strip('"'))
                    for m in re.finditer(r"^\.(SH|SS) (.+)$", f.read(), re.M)]

    @staticmethod
    def markdown_headings(path):
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"^```.*?^```", "", f.read(), flags=re.M | re.S)
        return [(m.group(1), m.group(2)) for m in re.finditer(r"^(#+) (.+)$", text, re.M)]

    def test_english_and_german_pages_have_the_same_sections(self):
        for page in PAGES:
            english = self.man_headings(os.path.join(SOURCE_DIR, "man", "en", page))
            german = self.man_headings(os.path.join(SOURCE_DIR, "man", "de", page))
            self.assertTrue(english, page)
            # Subsections are matched by their place, sections by name.
            self.assertEqual([level for level, _ in german], [level for level, _ in english], page)
            self.assertEqual([title for level, title in german if level == "SH"],
                             [self.MAN_SECTIONS[title] for level, title in english if level == "SH"], page)
        english = self.markdown_headings(os.path.join(SOURCE_DIR, "README.md"))
        german = self.markdown_headings(os.path.join(SOURCE_DIR, "README.de.md"))
        self.assertGreater(len(english), 3)
        self.assertEqual([level for level, _ in german], [level for level, _ in english])

    def test_every_page_sees_every_other_page(self):
        for language, see_also in (("en", "SEE ALSO"), ("de", "SIEHE AUCH")):
            for page in PAGES:
                with open(os.path.join(SOURCE_DIR, "man", language, page), encoding="ascii") as f:
                    section = f.read().split(f".SH {see_also}\n", 1)[1].split("\n.SH ", 1)[0]
                named = set(re.findall(r"^\.BR ([a-z.]+) \(([1-8])\)", section, re.M))
                others = {tuple(other.rsplit(".", 1)) for other in PAGES if other != page}
                self.assertLessEqual(others, named, f"{language}/{page}")

    # Number words, English and German, as a page may spell a count.
    NUMBER_WORDS = {1: "one|a|an|every|each|once a|eine|einer|jede|jeder|einmal in der",
                    2: "two|zwei|alle zwei", 3: "three|drei", 5: "five|f\u00fcnf", 10: "ten|zehn",
                    15: "fifteen|f\u00fcnfzehn", 20: "twenty|zwanzig", 30: "thirty|drei\u00dfig"}

    @classmethod
    def interval_phrases(cls, seconds):
        """A pattern for `seconds` stated in figures or words, in either
        language: "1min", "a minute", "at most a minute old", "höchstens
        eine Minute alt", "60 s", "60 Sekunden"."""
        spellings = [(seconds, r"s|sec|seconds?|Sekunden?")]
        if seconds % 60 == 0:
            spellings.append((seconds // 60, r"min|minutes?|Minuten?"))
        alternatives = []
        for count, units in spellings:
            numbers = [str(count)] + cls.NUMBER_WORDS.get(count, "").split("|")
            numbers = "|".join(re.escape(n).replace("\\ ", " ") for n in numbers if n)
            # "half a minute" is no interval of a minute.
            alternatives.append(rf"(?<!half )(?<![\w.])(?:{numbers}) ?(?:{units})\b")
        return re.compile("|".join(alternatives), re.I)

    def test_the_sign_of_life_interval_is_stated_as_the_timer_sets_it(self):
        timer = read_unit(os.path.join(SOURCE_DIR, "packaging", "kavlor-leb.timer"))
        interval = timer["Timer"]["OnUnitActiveSec"]
        self.assertEqual(len(interval), 1)
        value = re.fullmatch(r"(\d+)(s|min)", interval[0])
        self.assertIsNotNone(value, interval)
        seconds = int(value.group(1)) * (60 if value.group(2) == "min" else 1)
        numbers = {"one": 1, "eine": 1, "jede": 1, "two": 2, "zwei": 2, "alle zwei": 2}
        units = {"minute": 60, "minutes": 60, "minuten": 60, "second": 1, "seconds": 1, "sekunde": 1, "sekunden": 1}
        # The only places that state it; every other page refers to them.
        stated = {
            "packaging/kavlor-leb.timer": r"Betriebsstundenprotokoll, (jede) (Minute)",
            "man/en/kavnach.1": r"(\w+) (minute|minutes|second|seconds) as shipped",
            "man/de/kavnach.1": r"(\w+) (Minute|Minuten|Sekunde|Sekunden) ab Werk",
        }
        for name, pattern in stated.items():
            with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
                found = re.findall(pattern, f.read())
            self.assertEqual(len(found), 1, name)
            number, unit = found[0]
            self.assertEqual(numbers[number.lower()] * units[unit.lower()], seconds, name)
        restated = self.interval_phrases(seconds)
        shipped = re.compile(r"as shipped|ab Werk", re.I)
        documents = ["README.md", "README.de.md", "doc/usage.md", "CONTRIBUTING.md", "tests/README.md",
                     "bench/README.md", "packaging/CMakeLists.txt", "booker/CMakeLists.txt",
                     "viewer/CMakeLists.txt", "packaging/kavlor-leb.service.in",
                     "packaging/kavlor.service.in", "debian/kavlor.postinst", "debian/control",
                     "debian/README.Debian"]
        documents += [f"man/{language}/{page}" for language in LANGUAGES for page in PAGES]
        for name in documents:
            if name in stated or not os.path.exists(os.path.join(SOURCE_DIR, name)):
                continue
            with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    self.assertIsNone(restated.search(line), f"{name}:{number}: {line.strip()}")
                    self.assertIsNone(shipped.search(line), f"{name}:{number}: {line.strip()}")

    def test_the_interval_guard_sees_it_in_words_and_figures(self):
        minute = self.interval_phrases(60)
        for line in ("OnUnitActiveSec=1min is", "so it is at most a minute old", "every minute",
                     "h\u00f6chstens eine Minute alt", "jede Minute", "einmal in der Minute", "60 s apart",
                     "60 Sekunden", "one minute", "1 min"):
            self.assertIsNotNone(minute.search(line), line)
        for line in ("below half a minute", "unter einer halben Minute", "160 s", "1.60 s", "five minutes",
                     "a second after the timer starts"):
            self.assertIsNone(minute.search(line), line)
        half = self.interval_phrases(30)
        self.assertIsNotNone(half.search("every 30 s"))
        self.assertIsNone(half.search("a minute old"))


def main():
    if len(sys.argv) != 2:
        print("usage: packaging_test.py ManualPages|InstallTree|DebianPackage|BuildDefaults|Documents",
              file=sys.stderr)
        return 2
    return kavsuite.run(unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__]))


if __name__ == "__main__":
    sys.exit(main())
