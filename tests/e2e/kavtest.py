"""Shared helpers for driving the real programs on a pseudo-terminal."""

import os
import shutil
import tempfile
import time
import sys
import unittest

import pexpect
import pyte

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from kavrecord import decode_real, encode_real, fields, record_bytes  # noqa: E402,F401

# Absolute, since every test runs the programs from a temporary directory
# of its own: a relative KAV_BUILD_DIR is taken from where the tests start.
BUILD_DIR = os.path.abspath(os.environ.get("KAV_BUILD_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))
# The library CMake found, handed over by ctest.
FAKETIME_LIB = os.environ.get("KAV_FAKETIME_LIBRARY", "")


def program(name):
    return os.path.join(BUILD_DIR, name)


def environment(fake_time=None, lang="C.UTF-8", extra=None):
    """A small, fixed environment; fake_time ('1995-01-03 08:05:09') starts the clock there."""
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC", "LANG": lang}
    if fake_time is not None:
        if not FAKETIME_LIB:
            raise RuntimeError("KAV_FAKETIME_LIBRARY is not set: run the tests through ctest")
        env["LD_PRELOAD"] = FAKETIME_LIB
        env["FAKETIME"] = "@" + fake_time
        env["FAKETIME_DONT_RESET"] = "1"
        # AddressSanitizer refuses to start behind another preloaded library.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    if extra:
        env.update(extra)
    return env


def spawn_command(command, cwd=None, fake_time=None, lang="C.UTF-8", extra_env=None):
    """A command on a new pty, 80x25, unable to set the machine's clock."""
    return pexpect.spawn("setpriv", ["--bounding-set=-sys_time", "--"] + list(command), cwd=cwd,
                         env=environment(fake_time, lang, extra_env), dimensions=(25, 80), timeout=15)


def spawn(name, args=(), cwd=None, fake_time=None, lang="C.UTF-8", extra_env=None):
    """One of the programs on a new pty."""
    return spawn_command([program(name)] + list(args), cwd, fake_time, lang, extra_env)


def finish(child, timeout=15):
    """Waits for the end; returns (exit code, all bytes the program wrote)."""
    child.expect(pexpect.EOF, timeout=timeout)
    output = child.before
    child.close()
    code = child.exitstatus if child.exitstatus is not None else 128 + child.signalstatus
    return code, output


def send_keys(child, keys, delay=0.05):
    """Types keys one by one, as a person would."""
    for i in range(len(keys)):
        child.send(keys[i:i + 1])
        time.sleep(delay)


class Screen:
    """An 80x25 terminal emulator fed with the program's output."""

    def __init__(self, data=b""):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.feed(data)

    def feed(self, data):
        self.stream.feed(data)

    def row(self, number):
        """Row `number` (from 1) as text, trailing blanks removed."""
        return self.screen.display[number - 1].rstrip()

    def text_at(self, column, row, length):
        line = self.screen.display[row - 1]
        return line[column - 1:column - 1 + length]

    def cursor(self):
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1


class TempDirTest(unittest.TestCase):
    """Gives each test its own directory, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kav-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write_record(self, directory, record, name="KAVLOR.DAT"):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(record)

    def read_bytes(self, directory, name):
        with open(os.path.join(directory, name), "rb") as f:
            return f.read()

