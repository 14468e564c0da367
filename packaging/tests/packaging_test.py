#!/usr/bin/env python3
"""Manual pages, the installed tree and the Debian package.

Run as `packaging_test.py <TestClass>`; exits 77 when everything was skipped
(installing needs root), so that ctest reports a skip.
"""

import datetime
import gzip
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from kavrecord import fields, record_bytes  # noqa: E402

BUILD_DIR = os.environ.get("KAV_BUILD_DIR", "")
MAN_DIR = os.environ.get("KAV_MAN_DIR", "")
BUILT = [p for p in os.environ.get("KAV_PROGRAMS", "").split(",") if p]
CMAKE = os.environ.get("KAV_CMAKE", "cmake")
CPACK = os.environ.get("KAV_CPACK", "cpack")
SANITIZED = os.environ.get("KAV_SANITIZED") == "1"

PROGRAMS = ("kavlor", "kavedit", "kavinit")
PAGES = ("kavlor.1", "kavedit.1", "kavinit.1", "kavlor.dat.5")
# Source directory below man/ and where the page is installed below share/man.
LANGUAGES = {"en": "", "de": "de/"}
DATA_DIR = "/var/lib/kavlor/"



def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 60)
    return subprocess.run(command, **kwargs)


def expected_tree(prefix):
    """Every file an install below `prefix` holds, relative to the root."""
    prefix = prefix.strip("/")
    files = {f"{prefix}/bin/{p}" for p in PROGRAMS}
    files |= {f"{prefix}/share/man/{target}man{page[-1]}/{page}.gz"
              for target in LANGUAGES.values() for page in PAGES}
    files.add(f"{prefix}/lib/systemd/system/kavlor.service")
    files |= {f"{prefix}/share/doc/kavlor/copyright", f"{prefix}/share/doc/kavlor/changelog.Debian.gz",
              f"{prefix}/share/doc/kavlor/README.md", f"{prefix}/share/doc/kavlor/README.de.md",
              f"{prefix}/share/lintian/overrides/kavlor"}
    return files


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
        self.assertEqual(service["ExecStart"], [f"{bindir}/kavlor AN {DATA_DIR}"])
        self.assertEqual(service["ExecStop"], [f"{bindir}/kavlor AUS {DATA_DIR}"])
        self.assertEqual(service["StateDirectory"], ["kavlor"])
        # Ordered after the clock is set, never pulling in time-sync.target.
        self.assertIn("time-sync.target", words(unit, "Unit", "After"))
        self.assertNotIn("time-sync.target", words(unit, "Unit", "Wants") + words(unit, "Unit", "Requires"))
        # The switch-off must run while the file systems are still mounted.
        self.assertNotEqual(unit["Unit"].get("DefaultDependencies"), ["no"])
        self.assertIn("local-fs.target", words(unit, "Unit", "After"))
        self.assertIn("/var/lib/kavlor", words(unit, "Unit", "RequiresMountsFor"))
        self.assertEqual(unit["Install"]["WantedBy"], ["multi-user.target"])

    def verify_unit(self, path, root, bindir, man_dir):
        """`systemd-analyze verify` on a copy whose program paths point into
        the scratch root; the Documentation= pages are looked up there too."""
        scratch = tempfile.mkdtemp(prefix="kav-pkg-verify-")
        self.addCleanup(shutil.rmtree, scratch, True)
        if not systemd_analyze_usable(scratch):
            self.skipTest("systemd-analyze verify does not work here")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        relocated = os.path.join(scratch, "kavlor.service")
        with open(relocated, "w", encoding="utf-8") as f:
            f.write(text.replace(bindir + "/", root.rstrip("/") + bindir + "/"))
        env = dict(os.environ, MANPATH=man_dir)
        result = run(["systemd-analyze", "verify", relocated], env=env)
        self.assertEqual((result.returncode, (result.stdout + result.stderr).decode()), (0, ""))

    def check_exposure(self, path):
        """`systemd-analyze security` rates the unit 2.0 or better."""
        result = run(["systemd-analyze", "security", "--offline=yes", "--no-pager", path])
        out = result.stdout.decode()
        level = re.search(r"Overall exposure level for kavlor\.service: ([0-9.]+)", out)
        self.assertIsNotNone(level, out + result.stderr.decode())
        self.assertLessEqual(float(level.group(1)), 2.0, out)

    def check_system_calls(self, path, kavlor):
        """Every system call the logger makes, switching on and off and
        ending with a message, passes the unit's system-call filter; and it
        does its job without any capability, as the unit runs it."""
        if SANITIZED:
            self.skipTest("a sanitizer build makes other system calls than the shipped logger")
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
        for args, code in ((["AN", data + "/"], 0), (["AUS", data + "/"], 0), (["XYZ"], 2)):
            trace = os.path.join(data, "trace")
            confined = ["setpriv", "--bounding-set=-all", "--inh-caps=-all", "--no-new-privs", "--"]
            result, _ = run_program(*confined, "strace", "-f", "-qq", "-o", trace, kavlor, *args)
            self.assertEqual(result.returncode, code, result.stderr.decode())
            with open(trace, encoding="utf-8") as f:
                made |= {m.group(1) for m in map(TRACED_CALL.match, f) if m}
        self.assertTrue(made & {"rename", "renameat", "renameat2"}, made)  # the trace saw the save
        with open(os.path.join(data, "KAVLOR.DAT"), "rb") as f:
            self.assertEqual(fields(f.read())[0], "l")  # saved without a capability
        self.assertEqual(made - (allowed - denied), set())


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

    def test_unit_names_the_installed_logger(self):
        self.check_unit(self.staged("lib/systemd/system/kavlor.service"), self.prefix + "/bin")

    def test_unit_verifies(self):
        self.verify_unit(self.staged("lib/systemd/system/kavlor.service"), self.stage,
                         self.prefix + "/bin", self.staged("share/man"))

    def test_installed_logger_keeps_the_log(self):
        self.check_logging_cycle(self.staged("bin/kavlor"))


class DebianPackage(unittest.TestCase, LoggerRuns, UnitChecks):
    """`cpack -G DEB` on the build tree, unpacked into a scratch root."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kav-pkg-deb-")
        out = os.path.join(cls.scratch, "out")
        result = run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                      "-B", out], timeout=90)
        debs = [n for n in os.listdir(out) if n.endswith(".deb")] if os.path.isdir(out) else []
        if result.returncode != 0 or len(debs) != 1:
            shutil.rmtree(cls.scratch, True)
            raise AssertionError(result.stdout.decode() + result.stderr.decode())
        cls.deb = os.path.join(out, debs[0])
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
        self.assertRegex(self.control("Version"), r"^\d+\.\d+\.\d+")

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
        return os.path.join(self.root, "usr/lib/systemd/system/kavlor.service")

    def test_files_and_maintainer_scripts(self):
        self.assertEqual(files_below(self.root), expected_tree("/usr"))
        control = os.path.join(self.scratch, "control")
        run(["dpkg-deb", "-e", self.deb, control], check=True)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums", "postinst", "postrm", "prerm"])
        for script in ("postinst", "postrm", "prerm"):
            self.assertTrue(os.access(os.path.join(control, script), os.X_OK), script)

    def test_lintian_reports_no_error_and_no_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", self.deb], timeout=120)
        out = result.stdout.decode()
        self.assertEqual(result.returncode, 0, out + result.stderr.decode())
        self.assertEqual([line for line in out.splitlines() if line[:2] in ("E:", "W:")], [])

    def test_changelog_and_version_name_the_package_version(self):
        version = self.control("Version")
        with gzip.open(os.path.join(self.root, "usr/share/doc/kavlor/changelog.Debian.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"kavlor ({version}) "))
        for program in PROGRAMS:
            result, _ = run_program(os.path.join(self.root, "usr/bin", program), "--version")
            self.assertEqual(result.stdout.decode(), f"{program} {version.split('-')[0]}\n")

    def test_unit_names_the_packaged_logger(self):
        self.check_unit(self.unit(), "/usr/bin")

    def test_unit_verifies(self):
        self.verify_unit(self.unit(), self.root, "/usr/bin", os.path.join(self.root, "usr/share/man"))

    def test_unit_is_hardened(self):
        self.check_exposure(self.unit())

    def test_unit_allows_every_system_call_of_the_logger(self):
        self.check_system_calls(self.unit(), os.path.join(self.root, "usr/bin/kavlor"))

    def test_packaged_logger_runs_without_a_terminal(self):
        kavlor = os.path.join(self.root, "usr/bin/kavlor")
        self.check_logging_cycle(kavlor)
        self.check_wrong_command_word(kavlor)


# --- installing on this machine ----------------------------------------------

DPKG_FRONTEND_LOCK = "/var/lib/dpkg/lock-frontend"
DSH_STATE = "/var/lib/systemd/deb-systemd-helper-enabled"
UNIT_LINKS = "/etc/systemd/system"
ENABLE_LINK = UNIT_LINKS + "/multi-user.target.wants/kavlor.service"
DPKG_ENV = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
            "LANG": "C.UTF-8", "TZ": "UTC", "DEBIAN_FRONTEND": "noninteractive",
            # This test holds the frontend lock itself, as apt would.
            "DPKG_FRONTEND_LOCKED": "1"}


def build_package(out, version=None):
    command = [CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out]
    if version:
        command += ["-D", "CPACK_PACKAGE_VERSION=" + version]
    result = run(command, timeout=90)
    debs = [n for n in os.listdir(out) if n.endswith(".deb")] if os.path.isdir(out) else []
    if result.returncode != 0 or len(debs) != 1:
        raise AssertionError(result.stdout.decode() + result.stderr.decode())
    return os.path.join(out, debs[0])


def package_state():
    """dpkg's state of kavlor ("installed", "config-files", ...) and its version."""
    result = run(["dpkg-query", "-W", "-f=${Status} ${Version}", "kavlor"])
    words = result.stdout.decode().split()
    if result.returncode != 0 or len(words) < 3:
        return ("not-installed", "")
    return (words[2], " ".join(words[3:]))


def unit_state():
    """The enable links and deb-systemd-helper's records that name kavlor."""
    found = set()
    for top in (UNIT_LINKS, DSH_STATE, "/var/lib/systemd/deb-systemd-helper-masked"):
        for directory, dirs, names in os.walk(top):
            for name in dirs + names:
                path = os.path.join(directory, name)
                if "kavlor" in path:
                    found.add(path)
    return found


def wait_for_dpkg_lock(test, seconds=180):
    """Takes dpkg's frontend lock, so that no apt or dpkg runs meanwhile."""
    handle = open(DPKG_FRONTEND_LOCK, "a")
    test.addCleanup(handle.close)
    deadline = time.monotonic() + seconds
    while True:
        try:
            fcntl.lockf(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return
        except OSError:
            if time.monotonic() > deadline:
                test.skipTest("dpkg stayed busy")
            time.sleep(1)


# systemd does not run here. To see what the scripts do where it runs, dpkg
# runs in a mount namespace of its own with /run/systemd/system on a fresh
# tmpfs, and systemctl and deb-systemd-invoke are stubs that write down how
# they were called (systemctl hands `preset`, which works offline, to the
# real one). Nothing outside the namespace sees the directory.
AS_IF_SYSTEMD_RAN = 'mount -t tmpfs kav-run /run && mkdir -p /run/systemd/system && exec "$@"'
STUB = """#!/bin/sh
echo "$(basename "$0") $*" >> {log}
case " $* " in *" preset "*) exec /usr/bin/systemctl "$@" ;; esac
exit 0
"""


class DebianInstall(unittest.TestCase):
    """Installs an older package on this machine, upgrades, removes, installs
    again and purges, with dpkg: once as things are here, without systemd,
    and once as if systemd ran. The machine is left as it was: the test runs
    only where kavlor, /var/lib/kavlor and its unit links are absent, and
    purges whatever happens."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing needs root")
        cls.scratch = tempfile.mkdtemp(prefix="kav-pkg-install-")
        try:
            cls.old = build_package(os.path.join(cls.scratch, "old"), "0.9.0")
            cls.new = build_package(os.path.join(cls.scratch, "new"))
            cls.stubs = os.path.join(cls.scratch, "stubs")
            cls.calls = os.path.join(cls.scratch, "calls")
            os.mkdir(cls.stubs)
            for name in ("systemctl", "deb-systemd-invoke"):
                with open(os.path.join(cls.stubs, name), "w", encoding="utf-8") as f:
                    f.write(STUB.format(log=cls.calls))
                os.chmod(os.path.join(cls.stubs, name), 0o755)
        except BaseException:
            shutil.rmtree(cls.scratch, True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def dpkg(self, *args):
        """dpkg as the mode says; returns the service actions the scripts asked for."""
        command = ["dpkg", *args]
        if self.systemd_runs:
            command = ["unshare", "--mount", "--propagation", "private", "--",
                       "sh", "-c", AS_IF_SYSTEMD_RAN, "sh"] + command
        env = dict(DPKG_ENV, PATH=self.stubs + ":" + DPKG_ENV["PATH"])
        if os.path.exists(self.calls):
            os.unlink(self.calls)
        result = run(command, env=env, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls, encoding="utf-8") as f:
                calls = [line.split() for line in f]
        actions = [c[1:] for c in calls if c[0] == "deb-systemd-invoke"]
        self.reloaded = ["systemctl", "--system", "daemon-reload"] in calls
        return actions

    def clean_up(self):
        run(["dpkg", "--purge", "kavlor"], env=DPKG_ENV, stdin=subprocess.DEVNULL, timeout=120)
        # None of these was there before the test began.
        shutil.rmtree(DATA_DIR, True)
        for path in sorted(unit_state(), reverse=True):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, True)
            else:
                os.unlink(path)

    def log(self):
        with open(os.path.join(DATA_DIR, "KAVLOR.DAT"), "rb") as f:
            dat = f.read()
        with open(os.path.join(DATA_DIR, "KAVLOR.BAK"), "rb") as f:
            return dat, f.read()

    def assert_enabled(self, enabled):
        self.assertEqual(os.path.islink(ENABLE_LINK), enabled)
        if enabled:
            self.assertTrue(os.path.exists(ENABLE_LINK), "dangling " + ENABLE_LINK)

    def test_install_upgrade_remove_install_purge(self):
        wait_for_dpkg_lock(self)
        if package_state()[0] != "not-installed" or os.path.lexists(DATA_DIR) or unit_state():
            self.skipTest("kavlor has been installed on this machine")
        self.addCleanup(self.clean_up)
        for systemd_runs in (False, True):
            self.systemd_runs = systemd_runs
            with self.subTest(systemd_runs=systemd_runs):
                try:
                    self.check_cycle()
                finally:
                    self.clean_up()

    def check_cycle(self):
        # What the service is asked to do, where systemd runs.
        start = [["start", "kavlor.service"]] if self.systemd_runs else []
        stop = [["stop", "kavlor.service"]] if self.systemd_runs else []

        # First installation: the log as kavinit makes it, the unit enabled
        # and started.
        before = now_utc()
        self.assertEqual(self.dpkg("--install", self.old), start)
        after = now_utc()
        self.assertEqual(package_state(), ("installed", "0.9.0-1"))
        self.assertEqual(os.stat(DATA_DIR).st_mode & 0o7777, 0o755)
        dat, bak = self.log()
        self.assertEqual(dat, bak)
        status, values, hours = fields(dat)
        self.assertEqual((len(dat), status, hours), (20, "a", 0.0))
        self.assertTrue(before - datetime.timedelta(seconds=1) <= stamp(values)
                        <= after + datetime.timedelta(seconds=1), values)
        self.assert_enabled(True)

        # An upgrade keeps the log byte for byte and the unit enabled, and
        # neither stops nor restarts the service; systemd rereads the unit.
        logged = (record_bytes("l", 8, 5, 9, 3, 1, 1995, 12.5), record_bytes("a", 7, 0, 0, 3, 1, 1995, 9.5))
        for name, data in zip(("KAVLOR.DAT", "KAVLOR.BAK"), logged):
            with open(os.path.join(DATA_DIR, name), "wb") as f:
                f.write(data)
        self.assertEqual(self.dpkg("--install", self.new), [])
        self.assertEqual(self.reloaded, self.systemd_runs)
        self.assertEqual(package_state()[0], "installed")
        self.assertNotEqual(package_state()[1], "0.9.0-1")
        self.assertEqual(self.log(), logged)
        self.assert_enabled(True)

        # Removal stops the service once (the one switch-off), disables the
        # unit, leaves no link behind and keeps the log.
        self.assertEqual(self.dpkg("--remove", "kavlor"), stop)
        self.assertFalse(os.path.exists("/usr/bin/kavlor"))
        self.assertEqual(unit_state(), set())
        self.assertEqual(self.log(), logged)

        # Installed again, it is enabled and started again and keeps the log.
        self.assertEqual(self.dpkg("--install", self.new), start)
        self.assert_enabled(True)
        self.assertEqual(self.log(), logged)

        # A unit the administrator disabled stays disabled through an upgrade.
        os.unlink(ENABLE_LINK)
        self.assertEqual(self.dpkg("--install", self.new), [])
        self.assert_enabled(False)

        # Purging removes the package first, with its one stop, then takes the
        # log and every trace of the unit.
        self.assertEqual(self.dpkg("--purge", "kavlor"), stop)
        self.assertEqual(package_state()[0], "not-installed")
        self.assertFalse(os.path.lexists(DATA_DIR))
        self.assertEqual(unit_state(), set())


def main():
    if len(sys.argv) != 2:
        print("usage: packaging_test.py ManualPages|InstallTree|DebianPackage|DebianInstall",
              file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and len(result.skipped) >= result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
