#!/usr/bin/env python3
"""The source package as Debian builds it.

  source_package.py build        dpkg-buildpackage -us -uc on a copy of the
                                 tree, into KAV_PACKAGE_DIR, for the checks
                                 of the .deb and the container (nocheck: the
                                 suite runs the tests itself)
  source_package.py CleanChroot  the same source built twice in clean
                                 chroots (build-essential and the
                                 Build-Depends only, no network, not root),
                                 the second with another path, user, umask,
                                 locale, time zone, parallelism and clock
                                 and without the tests: the same .deb bytes

Exits 77 when everything was skipped, so that ctest reports a skip.
"""

import email.utils
import fcntl
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("KAV_SOURCE_DIR") or os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PACKAGE_DIR = os.environ.get("KAV_PACKAGE_DIR", "")
CACHE_DIR = os.environ.get("KAV_CONTAINER_CACHE", "")
SANITIZED = os.environ.get("KAV_SANITIZED") == "1"
SKIP_SANITIZED = "a sanitizer build: the package is built with its own flags, and the build without sanitizers tests it"


def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 120)
    return subprocess.run(command, **kwargs)


def changelog(field):
    result = run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE_DIR, "debian", "changelog"), "-S", field],
                 check=True)
    return result.stdout.decode().strip()


def tree_files():
    """The files of the source tree: tracked or new, never ignored (build
    directories, what a build in the tree left)."""
    result = run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
    if result.returncode != 0:
        raise unittest.SkipTest("the source tree is not a git checkout: " + result.stderr.decode().strip())
    names = sorted({n for n in result.stdout.decode().split("\0") if n})
    return [n for n in names if os.path.isfile(os.path.join(SOURCE_DIR, n))]


def prepare(parent):
    """parent/kavlor-VERSION/, a copy of the tree, and beside it the
    upstream tarball of everything but debian/, made the same way each
    time. Gives the tree's path."""
    upstream = changelog("Version").rsplit("-", 1)[0]
    tree = os.path.join(parent, f"kavlor-{upstream}")
    files = tree_files()
    for name in files:
        target = os.path.join(tree, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE_DIR, name), target)
    listing = os.path.join(parent, "upstream-files")
    with open(listing, "w", encoding="utf-8") as f:
        f.writelines(f"kavlor-{upstream}/{n}\n" for n in files if not n.startswith("debian/"))
    orig = os.path.join(parent, f"kavlor_{upstream}.orig.tar.xz")
    run(["sh", "-c", 'tar --sort=name --mtime="@$1" --owner=0 --group=0 --numeric-owner --mode=go-w,u+w '
                     '-C "$2" -cf - -T "$3" | xz -9 > "$4"',
         "tar", changelog("Timestamp"), parent, listing, orig], check=True)
    os.remove(listing)
    return tree


def artefacts(directory):
    """The .dsc, .changes and .deb a build left in `directory`."""
    found = {}
    for name in os.listdir(directory):
        for kind in ("dsc", "changes", "deb"):
            if name.endswith("." + kind) and "-dbgsym_" not in name:
                found.setdefault(kind, []).append(os.path.join(directory, name))
    return found


def build_here():
    """The fixture: source and binary package into PACKAGE_DIR."""
    if SANITIZED:
        print("skipped: " + SKIP_SANITIZED)
        return 77
    for tool in ("dpkg-buildpackage", "dh", "git", "xz"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is missing (scripts/install-deps.sh test)")
            return 77
    shutil.rmtree(PACKAGE_DIR, True)
    os.makedirs(PACKAGE_DIR)
    started = time.monotonic()
    try:
        tree = prepare(PACKAGE_DIR)
    except unittest.SkipTest as reason:
        print(f"skipped: {reason}")
        return 77
    env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={min(os.cpu_count() or 1, 6)}",
               LANG="C.UTF-8")
    result = run(["dpkg-buildpackage", "-us", "-uc"], cwd=tree, env=env, timeout=900)
    with open(os.path.join(PACKAGE_DIR, "build.log"), "wb") as f:
        f.write(result.stdout + result.stderr)
    if result.returncode != 0:
        print((result.stdout + result.stderr).decode("utf-8", "replace")[-6000:])
        return 1
    found = artefacts(PACKAGE_DIR)
    if sorted(found) != ["changes", "deb", "dsc"] or any(len(v) != 1 for v in found.values()):
        print("unexpected artefacts: ", sorted(os.listdir(PACKAGE_DIR)))
        return 1
    shutil.rmtree(tree)
    print(f"built {', '.join(sorted(os.path.basename(v[0]) for v in found.values()))} "
          f"in {time.monotonic() - started:.1f} s")
    return 0


# --- the clean chroot ------------------------------------------------------

def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME":
                return value.strip('"')
    raise unittest.SkipTest("no VERSION_CODENAME in /etc/os-release")


def mirrors(suite):
    """The sources apt uses here for `suite` (and its updates and security
    suites), as one-line entries."""
    listing = run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)",
                   "Created-By: Packages"], check=True).stdout.decode().split("\n")
    entries = sorted({f"deb {line}" for line in listing
                      if len(line.split()) == 3 and line.split()[1].split("-")[0] == suite})
    if not entries:
        raise unittest.SkipTest(f"apt has no source for {suite}")
    return entries


def build_depends():
    """The packages of Build-Depends, with those of the tests: the first
    build runs them."""
    with open(os.path.join(SOURCE_DIR, "debian", "control"), encoding="utf-8") as f:
        source = f.read().split("\n\n", 1)[0]
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", source, re.M).group(1)
    names = []
    for relation in field.split(","):
        name = re.sub(r"\(.*?\)|<.*?>|\[.*?\]", "", relation).strip()
        if name:
            names.append(name.replace("debhelper-compat", "debhelper"))
    return sorted(names)


def cached_chroot():
    """The build chroot as a tarball, made when it is missing: the buildd
    variant (Essential and build-essential) and the Build-Depends."""
    os.makedirs(CACHE_DIR, exist_ok=True)
    suite = codename()
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.decode().strip()
    options = ["--variant=buildd", "--include=" + ",".join(build_depends())]
    made_with = hashlib.sha256(" ".join(options).encode()).hexdigest()[:12]
    tarball = os.path.join(CACHE_DIR, f"build-{suite}-{arch}-{made_with}.tar")
    with open(os.path.join(CACHE_DIR, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(tarball):
            partial = tarball + ".partial"
            result = run(["mmdebstrap", "--quiet", *options, "--format=tar", suite, partial, *mirrors(suite)],
                         timeout=900)
            if result.returncode != 0:
                raise AssertionError("mmdebstrap failed: " + result.stderr.decode()[-3000:])
            os.rename(partial, tarball)
            # A chroot made for other Build-Depends is of no further use.
            for name in os.listdir(CACHE_DIR):
                if name.startswith(f"build-{suite}-{arch}-") and name.endswith(".tar") and \
                        os.path.join(CACHE_DIR, name) != tarball:
                    os.remove(os.path.join(CACHE_DIR, name))
    return tarball


# Inside a mount, network, PID and UTS namespace of its own: a /dev and
# /proc of the chroot's own, no network but a loopback that is down, then
# the build as the given user.
CHROOT_BUILD = r"""set -e
root=$1 uid=$2 hostname=$3 umask_value=$4 directory=$5 shift_env=$6
hostname "$hostname"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=0755 dev "$root/dev"
for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
exec chroot "$root" setpriv --reuid="$uid" --regid="$uid" --clear-groups -- \
    env -i $shift_env sh -c 'umask "$0"; cd "$1" && exec dpkg-buildpackage -us -uc' "$umask_value" "$directory"
"""


class CleanChroot(unittest.TestCase):
    """dpkg-buildpackage in a clean chroot, twice, as Debian's build daemons
    and reproducible builds do it."""

    @classmethod
    def setUpClass(cls):
        if SANITIZED:
            raise unittest.SkipTest(SKIP_SANITIZED)
        if os.geteuid() != 0:
            raise unittest.SkipTest("a chroot build needs root")
        missing = [t for t in ("mmdebstrap", "unshare", "chroot", "diffoscope", "dpkg-parsechangelog", "git")
                   if shutil.which(t) is None]
        if missing:
            raise unittest.SkipTest("missing: " + " ".join(missing))
        if not CACHE_DIR:
            raise unittest.SkipTest("KAV_CONTAINER_CACHE is not set")
        cls.tarball = cached_chroot()
        cls.scratch = tempfile.mkdtemp(prefix="kav-chroot-", dir=os.path.dirname(PACKAGE_DIR) or None)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, True)

    def log_path(self, name):
        return os.path.join(os.path.dirname(PACKAGE_DIR) or self.scratch, f"chroot-build-{name}.log")

    def build(self, name, place, uid, env, hostname, umask_value, later=False):
        """Builds in a fresh chroot below /build/`place`; gives the seconds
        the build took and the directory with its artefacts, as seen from
        here. `later`: the build's clock runs 398 days ahead (libfaketime,
        as reprotest does it)."""
        root = os.path.join(self.scratch, name)
        os.mkdir(root)
        run(["tar", "-C", root, "-xf", self.tarball], check=True, timeout=300)
        if later:
            library = glob.glob(os.path.join(root, "usr/lib/*/faketime/libfaketime.so.1"))
            self.assertEqual(len(library), 1, "libfaketime is not in the chroot")
            env = dict(env, LD_PRELOAD="/" + os.path.relpath(library[0], root), FAKETIME="+398d",
                       FAKETIME_DONT_FAKE_MONOTONIC="1")
        with open(os.path.join(root, "etc/passwd"), "a", encoding="utf-8") as f:
            f.write(f"builder{uid}:x:{uid}:{uid}::/nonexistent:/bin/sh\n")
        with open(os.path.join(root, "etc/group"), "a", encoding="utf-8") as f:
            f.write(f"builder{uid}:x:{uid}:\n")
        parent = os.path.join(root, "build", place)
        os.makedirs(parent)
        tree = prepare(parent)
        for directory, dirs, names in os.walk(os.path.join(root, "build")):
            for entry in dirs + names + ["."]:
                os.lchown(os.path.join(directory, entry), uid, uid)
        inside = "/" + os.path.relpath(tree, root)
        env_words = " ".join(f"{k}={v}" for k, v in env.items())
        started = time.monotonic()
        result = run(["unshare", "--mount", "--net", "--pid", "--uts", "--fork", "--propagation", "private",
                      "--", "sh", "-c", CHROOT_BUILD, "sh", root, str(uid), hostname, umask_value, inside,
                      env_words], timeout=1800)
        seconds = time.monotonic() - started
        # Kept beside the package for a look after a failure.
        with open(self.log_path(name), "wb") as f:
            f.write(result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, (result.stdout + result.stderr).decode("utf-8", "replace")[-6000:])
        return seconds, parent

    def test_two_builds_give_the_same_package(self):
        base = {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent"}
        first_env = dict(base, LANG="C.UTF-8", TZ="UTC", DEB_BUILD_OPTIONS="parallel=6")
        seconds, first = self.build("first", "kavlor", 1000, first_env, "first", "0022")
        with open(self.log_path("first"), "rb") as f:
            log = f.read().decode("utf-8", "replace")
        # The build ran the unit and end-to-end tests, and none failed; only
        # those that need root may skip themselves.
        tests = re.search(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", log)
        self.assertIsNotNone(tests, log[-3000:])
        self.assertEqual(tests.group(2), "0", log[-3000:])
        passed = re.findall(r"Test +#\d+: (.+?) [ .]*Passed\s", log)
        self.assertTrue([t for t in passed if t.startswith("e2e.")], log[-3000:])
        self.assertTrue([t for t in passed if not t.startswith("e2e.")], log[-3000:])
        skipped = re.findall(r"Test +#\d+: (.+?) [ .]*\*+Skipped\s", log)
        second_env = dict(base, LANG="C", LC_ALL="C", TZ="<+14>-14", DEB_BUILD_OPTIONS="nocheck parallel=2",
                          KAV_UNRELATED="1")
        second_seconds, second = self.build("second", "other/place/deeper", 1234, second_env, "second", "0002",
                                            later=True)
        first_found, second_found = artefacts(first), artefacts(second)
        # The second build's clock ran ahead: its .buildinfo says so.
        buildinfo = [n for n in os.listdir(second) if n.endswith(".buildinfo")]
        self.assertEqual(len(buildinfo), 1, os.listdir(second))
        with open(os.path.join(second, buildinfo[0]), encoding="utf-8") as f:
            dated = email.utils.parsedate_to_datetime(re.search(r"^Build-Date: (.+)$", f.read(), re.M).group(1))
        self.assertGreater(dated.timestamp() - time.time(), 397 * 86400)
        self.assertEqual(len(first_found.get("deb", [])), 1, os.listdir(first))
        self.assertEqual(sorted(first_found), ["changes", "deb", "dsc"])
        a, b = first_found["deb"][0], second_found["deb"][0]
        with open(a, "rb") as f, open(b, "rb") as g:
            same = f.read() == g.read()
        if not same:
            diff = run(["diffoscope", "--no-progress", "--text", "-", a, b], timeout=600)
            self.fail("the two builds differ:\n" + diff.stdout.decode("utf-8", "replace")[-12000:])
        with open(a, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        print(f"\nclean-chroot build with the tests: {seconds:.1f} s; second build (nocheck, 398 days "
              f"later): {second_seconds:.1f} s; {tests.group(3)} tests in the build, {len(passed)} passed, "
              f"skipped without root: {' '.join(skipped)}; both .deb {digest}")


def main():
    if len(sys.argv) != 2:
        print("usage: source_package.py build|CleanChroot", file=sys.stderr)
        return 2
    if sys.argv[1] == "build":
        return build_here()
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and len(result.skipped) >= result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
