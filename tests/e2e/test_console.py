"""The real console on a pseudo-terminal, driven through console_probe."""

import fcntl
import io
import os
import platform
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pexpect
import pexpect.fdpexpect
import pyte

import kavtest
from test_kavedit import access_code

PROBE = kavtest.program("console_probe")
KAVLOR = kavtest.program("kavlor")
KAVINIT = kavtest.program("kavinit")
KAVEDIT = kavtest.program("kavedit")

IFLAG, OFLAG, CFLAG, LFLAG, CC = 0, 1, 2, 3, 6


PPOLL = {"x86_64": 271, "aarch64": 73}.get(platform.machine())


def blocking_call(pid):
    """The system call a process waits in, with its third argument, once it waits."""
    deadline = time.monotonic() + 10
    while True:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
        if fields[0] not in ("running", "-1") or time.monotonic() > deadline:
            break
        time.sleep(0.01)
    return int(fields[0]), int(fields[3], 16)


def probe_env(**variables):
    """The test's environment without locale settings, plus the given ones."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANG", "LANGUAGE", "JOURNAL_STREAM") and not k.startswith("LC_")}
    env["TERM"] = "xterm"
    env.update(variables)
    return env


def cooked_settings(fd):
    """Ordinary line settings plus every flag the console has to switch off."""
    attrs = termios.tcgetattr(fd)
    attrs[IFLAG] |= termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.IGNBRK
    attrs[IFLAG] &= ~termios.BRKINT
    attrs[OFLAG] |= termios.OPOST
    attrs[LFLAG] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return termios.tcgetattr(fd)


class ProbeOnPty:
    """console_probe (or a command around it) leading a session on a new pty."""

    def __init__(self, *args, env=None, command=None):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.before = cooked_settings(self.slave)
        self.output = io.BytesIO()
        # restore_signals gives the child SIGPIPE as a shell would, not
        # ignored as Python has it.
        self.proc = subprocess.Popen(
            command or [PROBE, *args], stdin=self.slave, stdout=self.slave, stderr=self.slave,
            env=env or probe_env(LANG="C.UTF-8"), start_new_session=True, restore_signals=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.reader = pexpect.fdpexpect.fdspawn(self.master, timeout=10)
        self.reader.logfile_read = self.output
        self.master_open = True

    def expect(self, text):
        self.reader.expect_exact(text)

    def send(self, data):
        os.write(self.master, data)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def hang_up(self):
        os.close(self.master)
        self.master_open = False

    def wait(self, timeout=10):
        """Exit code and CPU seconds of the probe; fails if it does not end."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                self.proc.returncode = os.waitstatus_to_exitcode(status)
                return self.proc.returncode, usage.ru_utime + usage.ru_stime
            time.sleep(0.02)
        raise AssertionError("the probe did not end within %s s" % timeout)

    def all_output(self):
        """Everything the probe wrote, once it has ended."""
        while self.master_open and select.select([self.master], [], [], 0.2)[0]:
            try:
                self.output.write(os.read(self.master, 4096))
            except OSError:
                break
        return self.output.getvalue()

    def close(self):
        try:  # the probe and anything started around it
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.proc.returncode is None:
            self.proc.wait()
        if self.master_open:
            os.close(self.master)
        os.close(self.slave)


class ConsoleTest(unittest.TestCase):
    def probe(self, *args, **kwargs):
        p = ProbeOnPty(*args, **kwargs)
        self.addCleanup(p.close)
        return p

    def read_keys(self, chunks, count, env=None):
        """Key codes the probe reports for the chunks, sent 150 ms apart."""
        p = self.probe("keys", str(count), env=env)
        p.expect("ready\r\n")
        for i, chunk in enumerate(chunks):
            if i:
                time.sleep(0.15)
            p.send(chunk)
        p.expect("done\r\n")
        self.assertEqual(p.wait()[0], 0)
        return [int(k) for k in re.findall(rb"k=(\d+)", p.all_output())]

    def test_raw_mode_while_running_and_restored_on_every_ending(self):
        raw_flags = [  # field, flag, wanted on
            (IFLAG, termios.ICRNL, False), (IFLAG, termios.INLCR, False),
            (IFLAG, termios.IGNCR, False), (IFLAG, termios.IXON, False),
            (IFLAG, termios.IGNBRK, False), (IFLAG, termios.BRKINT, True),
            (OFLAG, termios.OPOST, False), (LFLAG, termios.ICANON, False),
            (LFLAG, termios.ECHO, False), (LFLAG, termios.IEXTEN, False),
            (LFLAG, termios.ISIG, True)]
        endings = [  # name, action, exit code, last text
            ("a key", lambda p: p.send(b"a"), 0, b"k=97\r\ndone\r\n"),
            ("quit key", lambda p: p.send(b"\x1c"), 255, b"^C\r\n"),
            ("SIGTERM", lambda p: os.kill(p.proc.pid, signal.SIGTERM), 255, b"^C\r\n"),
            ("SIGINT", lambda p: os.kill(p.proc.pid, signal.SIGINT), 255, b"^C\r\n"),
            ("SIGHUP", lambda p: os.kill(p.proc.pid, signal.SIGHUP), 255, b"^C\r\n"),
        ]
        for name, action, code, last in endings:
            with self.subTest(name):
                p = self.probe("keys", "1")
                p.expect("ready\r\n")
                during = p.settings()
                for field, flag, wanted in raw_flags:
                    self.assertEqual(bool(during[field] & flag), wanted, (field, flag))
                self.assertEqual(during[CC][termios.VINTR], b"\x00")
                self.assertEqual(during[CC][termios.VSUSP], b"\x00")
                # Not a polling loop: the key wait blocks in ppoll without a
                # timeout, which a signal or a key ends at once.
                if PPOLL is not None:
                    self.assertEqual(blocking_call(p.proc.pid), (PPOLL, 0))
                action(p)
                self.assertEqual(p.wait()[0], code)
                self.assertTrue(p.all_output().endswith(b"ready\r\n" + last))
                self.assertEqual(p.settings(), p.before)

    def test_keys(self):
        cases = [  # name, chunks, codes, locale
            ("Ctrl-C and Ctrl-Z are keys", [b"\x03\x1a"], [3, 26], None),
            ("Ctrl-S and Ctrl-Q are keys", [b"\x13\x11"], [19, 17], None),
            ("Ctrl-D, Enter", [b"\x04\r"], [4, 13], None),
            ("Backspace as 127 and as 8", [b"\x7f\x08"], [8, 8], None),
            ("Ctrl-@ as zero and a code", [b"\x00"], [0, 3], None),
            ("F1 and Left in SS3 form", [b"\x1bOP\x1bOD"], [0, 0x3B, 0, 0x4B], None),
            ("Up, Ctrl-Right with modifier", [b"\x1b[A\x1b[1;5C"], [0, 0x48, 0, 0x4D], None),
            ("F5, F10, F11, F12", [b"\x1b[15~\x1b[21~\x1b[23~\x1b[24~"],
             [0, 0x3F, 0, 0x44, 0, 0x85, 0, 0x86], None),
            ("Linux console F1, F5", [b"\x1b[[A\x1b[[E"], [0, 0x3B, 0, 0x3F], None),
            ("Home, End, PgUp, PgDn", [b"\x1b[H\x1b[4~\x1b[5~\x1b[6~"],
             [0, 0x47, 0, 0x4F, 0, 0x49, 0, 0x51], None),
            ("Ins, Del, Home as 7, End as F", [b"\x1b[2~\x1b[3~\x1b[7~\x1bOF"],
             [0, 0x52, 0, 0x53, 0, 0x47, 0, 0x4F], None),
            ("Esc alone", [b"\x1b", b"a"], [27, 97], None),
            ("Alt-Backspace, Alt-Tab, Alt-Enter", [b"\x1b\x7f\x1b\t\x1b\r"],
             [0, 0x0E, 0, 0xA5, 0, 0x1C], None),
            ("keypad Enter, digit and sign in application mode", [b"\x1bOM\x1bOq\x1bOk"],
             [13, 49, 43], None),
            ("unknown sequences swallowed", [b"\x1b[99~\x1b[<0;3;4M\x1b[?1;2c\x1bOZ\x1b[1;5Xx"],
             [120], None),
            ("UTF-8 umlauts", ["üÄ".encode()], [0x81, 0x8E], None),
            ("UTF-8 split between reads", [b"\xc3", b"\xa4"], [0x84], None),
            ("characters without a CP437 key", ["€☺\u0080".encode() + b"x"], [120], None),
            ("Latin-1 umlaut", [b"\xfc"], [0x81], "de_DE.ISO-8859-1"),
        ]
        for name, chunks, codes, locale in cases:
            with self.subTest(name):
                env = probe_env(LANG=locale) if locale else None
                self.assertEqual(self.read_keys(chunks, len(codes), env), codes)

    def test_alt_with_a_control_key_leaves_the_line_alone(self):
        p = self.probe("lines", "1")
        p.expect("ready\r\n")
        p.send(b"ab\x1b\x7f")  # Alt-Backspace
        time.sleep(0.15)
        p.send(b"\x1b\x08\x1b\tc\x1b\r")  # Alt-Ctrl-H, Alt-Tab, c, Alt-Enter
        time.sleep(0.15)
        p.send(b"\r")
        p.expect("done\r\n")
        self.assertEqual(p.wait()[0], 0)
        self.assertIn(b"abc\r\nline=61 62 63\r\n", p.all_output())

    def test_text_is_shown_as_glyphs_in_the_locale_charset(self):
        # 0x81 0x84 0x8E, then data bytes of the control range and two more.
        shown = "ü ä Ä\r\n[←☺⌂ •♪◙◘¢█]\r\ndone\r\n"
        cases = [  # locale variables, charset of the expected bytes
            ({"LANG": "de_DE.UTF-8"}, "utf-8"),
            ({"LANG": "de_DE.ISO-8859-1"}, "latin-1"),
            ({"LC_ALL": "", "LC_CTYPE": "de_DE.ISO-8859-1@euro", "LANG": "de_DE.UTF-8"},
             "latin-1"),
            ({"LANG": "de_DE.CP850"}, "cp850"),
            ({"LANG": "de_DE.CP437"}, "cp437"),
            ({"LC_ALL": "C", "LANG": "de_DE.ISO-8859-1"}, "utf-8"),
            ({"LANG": "POSIX"}, "utf-8"),
            ({"LANG": "de_DE"}, "utf-8"),
            ({"LANG": "en_US.ANSI_X3.4-1968"}, "utf-8"),
            ({"LANG": "de_DE.NO-SUCH-CHARSET"}, "utf-8"),
            ({}, "utf-8"),
        ]
        for variables, charset in cases:
            with self.subTest(variables):
                p = self.probe("text", env=probe_env(**variables))
                self.assertEqual(p.wait()[0], 0)
                self.assertEqual(p.all_output(), shown.encode(charset, "replace"))

    def test_screen_operations(self):
        p = self.probe("screen")
        p.expect("done\r\n")
        self.assertEqual(p.wait()[0], 0)
        output = p.all_output()
        self.assertEqual(output.count(b"\x07"), 1)
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(output)
        rows = [row.rstrip() for row in screen.display]
        self.assertEqual(rows[0], "home")
        self.assertEqual(rows[4], " " * 9 + "XY")
        self.assertEqual(rows[6], "ab")
        self.assertEqual(rows[8], "12")
        self.assertEqual(rows[9], "12!")
        self.assertEqual(rows[11], "done")
        self.assertEqual(rows[24], " " * 79 + "Z")
        self.assertEqual([r for i, r in enumerate(rows) if i not in (0, 4, 6, 8, 9, 11, 24)],
                         [""] * 18)

    def test_pause_runs_to_its_end(self):
        cases = [  # name, signal during the pause, exit code, text after "ready"
            ("keys typed meanwhile stay", None, 0, b"after\r\nready\r\nk=120\r\ndone\r\n"),
            ("a break waits for the next write", signal.SIGTERM, 255, b"^C\r\n"),
        ]
        for name, sig, code, rest in cases:
            with self.subTest(name):
                p = self.probe("pause")
                p.expect("ready\r\n")
                started = time.monotonic()
                time.sleep(0.5)
                p.send(b"x")
                if sig:
                    os.kill(p.proc.pid, sig)
                self.assertEqual(p.wait()[0], code)
                self.assertGreater(time.monotonic() - started, 2.9)
                self.assertEqual(p.all_output(), b"ready\r\n" + rest)

    def test_discarded_keys_are_gone(self):
        p = self.probe("discard")
        p.expect("ready\r\n")
        p.send(b"ab\x1b[")
        p.expect("more\r\n")
        p.send(b"cd")
        p.expect("ready\r\n")
        p.send(b"z")
        p.expect("done\r\n")
        self.assertEqual(p.wait()[0], 0)
        self.assertEqual(re.findall(rb"k=(\d+)", p.all_output()), [b"97", b"122"])

    def test_end_of_input_is_a_break_without_spinning(self):
        p = self.probe("keys", "3")
        p.expect("ready\r\n")
        p.hang_up()
        code, cpu_seconds = p.wait(timeout=5)
        self.assertEqual(code, 255)
        self.assertLess(cpu_seconds, 1.0)

        # Not leading the session, the probe gets no SIGHUP: only the read ends.
        with tempfile.TemporaryDirectory() as tmp:
            rc_file = os.path.join(tmp, "rc")
            p = self.probe(command=["/bin/sh", "-c", 'trap "" HUP; "$0" keys 3; echo $? > "$1"',
                                    PROBE, rc_file])
            p.expect("ready\r\n")
            p.hang_up()
            self.assertEqual(p.wait(timeout=5)[0], 0)
            with open(rc_file) as f:
                self.assertEqual(f.read().strip(), "255")

    def test_without_a_terminal_standard_input_and_output_serve(self):
        cases = [  # name, arguments, input, exit code, reported values
            ("LF and CR LF end a line", ["lines", "3"], b"ab\ncd\r\n\xc3\xbc\n", 0,
             [b"line=61 62", b"line=63 64", b"line=81"]),
            ("LF is Enter as a key", ["keys", "2"], b"x\n", 0, [b"k=120", b"k=13"]),
            ("end of input is a break", ["lines", "1"], b"ab", 255, [b"^C"]),
        ]
        for name, args, data, code, reported in cases:
            with self.subTest(name):
                done = subprocess.run([PROBE, *args], input=data, capture_output=True,
                                      env=probe_env(LANG="C.UTF-8"), start_new_session=True,
                                      timeout=10)
                self.assertEqual(done.returncode, code)
                self.assertEqual(re.findall(rb"line=[0-9a-f ]*|k=\d+|\^C", done.stdout), reported)

    def test_without_a_terminal_no_bell_or_screen_sequence_is_written(self):
        # Standard output is then a file or the journal.
        done = subprocess.run([PROBE, "screen"], input=b"", capture_output=True,
                              env=probe_env(LANG="C.UTF-8"), start_new_session=True, timeout=10)
        self.assertIn(b"home", done.stdout)
        self.assertIn(b"123", done.stdout)
        self.assertNotIn(b"\a", done.stdout)
        self.assertNotIn(b"\x1b", done.stdout)



def running_record(day=3, month=1, year=1995):
    return bytes([1, ord("a")]) + struct.pack("<6h", 8, 0, 0, day, month, year) + bytes(6)


class ProgramEndTest(unittest.TestCase):
    """How the real programs end on a terminal: every way out leaves it as it was."""

    def on_pty(self, command):
        p = ProbeOnPty(command=command, env=probe_env(LANG="C.UTF-8", TZ="UTC"))
        self.addCleanup(p.close)
        return p

    def data_dir(self, record=None, backup=True):
        directory = tempfile.mkdtemp(prefix="kav-end-")
        self.addCleanup(shutil.rmtree, directory, True)
        if record is not None:
            with open(os.path.join(directory, "KAVLOR.DAT"), "wb") as f:
                f.write(record)
        if backup:
            with open(os.path.join(directory, "KAVLOR.BAK"), "wb") as f:
                f.write(bytes(20))
        return directory + "/"

    def test_a_closed_pipe_is_a_failed_write_not_the_end(self):
        # No KAVLOR.BAK: the runtime error line goes to a pipe nobody reads.
        directory = self.data_dir(running_record(), backup=False)
        script = '(sleep 0.3; exec "$0" AUS "$1") | (exec 0<&-; sleep 1); echo "[kavlor ${PIPESTATUS[0]}]"'
        p = self.on_pty(["/bin/bash", "-c", script, KAVLOR, directory])
        p.expect("[kavlor ")
        self.assertEqual(p.wait()[0], 0)
        self.assertIn(b"[kavlor 2]", p.all_output())  # not 141, the end by SIGPIPE
        self.assertEqual(p.settings(), p.before)

    def test_runtime_error_line_starts_in_column_1_and_ends_its_line(self):
        kavinit_dir = self.data_dir()
        os.chmod(os.path.join(kavinit_dir, "KAVLOR.BAK"), 0o444)  # refused even for root
        kavlor_dir = self.data_dir(running_record(), backup=False)
        cases = [  # name, command, keys, line, its cause, text on the row above it
            ("kavlor at the start of a line", [KAVLOR, "AUS", kavlor_dir], b"",
             "Runtime error 002 at 0002:0006.",
             f"kavlor: {kavlor_dir}KAVLOR.BAK: No such file or directory", "Das sind glatte"),
            ("kavinit behind its question", [KAVINIT, kavinit_dir], b"J",
             "Runtime error 005 at 0004:0011.",
             f"kavinit: {kavinit_dir}KAVLOR.BAK: read-only file, left alone", "Soll die Datei"),
        ]
        for name, command, keys, line, cause, above in cases:
            with self.subTest(name):
                p = self.on_pty(["/bin/sh", "-c", '"$@"; echo "[exit $?]"', "sh", *command])
                if keys:
                    p.expect("(J/N) ")
                    p.send(keys)
                p.expect("[exit ")
                self.assertEqual(p.wait()[0], 0)
                output = p.all_output()
                # The cause on standard error, on the same terminal.
                self.assertIn(f"{line}\r\n{cause}\r\n[exit ".encode(), output)
                screen = pyte.Screen(80, 25)
                pyte.ByteStream(screen).feed(output)
                rows = [row.rstrip() for row in screen.display]
                self.assertIn(line, rows)
                at = rows.index(line)
                self.assertTrue(any(r.startswith(above) for r in rows[max(0, at - 3):at]), rows)
                self.assertEqual(rows[at + 1], cause)
                self.assertTrue(rows[at + 2].startswith("[exit "), rows)
                self.assertEqual(p.settings(), p.before)

    def test_out_of_memory_on_a_terminal(self):
        p = ProbeOnPty("throw")
        self.addCleanup(p.close)
        code, _ = p.wait()
        self.assertEqual(code, 203)
        self.assertEqual(p.all_output(), b"ready\r\nbegun\r\nRuntime error 203 at 00FF:0001.\r\n")
        self.assertEqual(p.settings(), p.before)

    def test_continued_after_a_stop_the_terminal_is_raw_again(self):
        p = ProbeOnPty("keys", "1")
        self.addCleanup(p.close)
        p.expect("ready\r\n")
        raw = p.settings()
        os.kill(p.proc.pid, signal.SIGSTOP)  # as kill -TSTP stops a program that does not catch it
        _, status = os.waitpid(p.proc.pid, os.WUNTRACED)
        self.assertTrue(os.WIFSTOPPED(status))
        cooked_settings(p.slave)  # what a shell does while the program is stopped
        os.kill(p.proc.pid, signal.SIGCONT)
        deadline = time.monotonic() + 2
        while p.settings() != raw and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(p.settings(), raw)
        p.send(b"\x03")  # Ctrl-C is a key again, not a signal
        self.assertEqual(p.wait()[0], 0)
        self.assertIn(b"k=3\r\ndone\r\n", p.all_output())
        self.assertEqual(p.settings(), p.before)


class PlainLinesTest(unittest.TestCase):
    """kavedit on a terminal that TERM does not name or names "dumb"."""

    def test_kavedit_writes_plain_lines(self):
        record = kavtest.record_bytes("l", 8, 0, 0, 3, 1, 1995)
        for term in ("dumb", None):
            with self.subTest(term=term), tempfile.TemporaryDirectory() as directory:
                for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
                    with open(os.path.join(directory, name), "wb") as f:
                        f.write(record)
                env = kavtest.environment()
                del env["TERM"]
                if term:
                    env["TERM"] = term
                child = pexpect.spawn(KAVEDIT, [directory + "/"], env=env, dimensions=(25, 80),
                                      timeout=15)
                child.delaybeforesend = None
                child.logfile_read = io.BytesIO()
                child.send(access_code())
                child.expect_exact("Betriebsstunden: 0.0")
                child.expect_exact("ausgeschaltet.)")
                kavtest.send_keys(child, "a\r" + "\r" * 6 + "+1.5\r")
                child.expect_exact("wenn Ja.)")
                child.send("\r")
                code, _ = kavtest.finish(child)
                self.assertEqual(code, 0)
                output = child.logfile_read.getvalue()
                self.assertNotIn(b"\x1b", output)
                lines = output.decode().split("\r\n")
                status = lines.index("  Status         :       (a: Computer läuft,"
                                     " l: Computer wurde ausgeschaltet.)")
                # The entry and the value then stored, each from the value's column.
                self.assertEqual(lines[status + 1:status + 3], [" " * 19 + "a"] * 2)
                self.assertIn(" " * 19 + "1.5 ", lines)
                with open(os.path.join(directory, "KAVLOR.DAT"), "rb") as f:
                    self.assertEqual(kavtest.fields(f.read())[0], "a")


class BackgroundJobTest(unittest.TestCase):
    """kavlor as a job of an interactive shell on a pseudo-terminal."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kav-job-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        env = kavtest.environment(extra={"PS1": "$ ", "HOME": self.dir})
        self.shell = pexpect.spawn("bash", ["--norc", "--noprofile", "-i"], env=env, cwd=self.dir,
                                   dimensions=(25, 80), timeout=15)
        self.shell.delaybeforesend = None
        self.addCleanup(self.shell.close, True)
        self.shell.expect_exact("$ ")

    def data_dir(self, record):
        directory = os.path.join(self.dir, "d")
        os.mkdir(directory)
        for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
            with open(os.path.join(directory, name), "wb") as f:
                f.write(record)
        return directory + "/"

    def run_line(self, line):
        """Output of a command line of the shell, up to its next prompt."""
        self.shell.sendline(line + '; echo "[e""nd]"')  # its echo does not match
        self.shell.expect_exact("[end]\r\n")
        return self.shell.before.decode("utf-8", "replace")

    def test_a_run_without_keys_ends_in_the_background(self):
        directory = self.data_dir(kavtest.record_bytes("l", 8, 5, 9, 3, 1, 1995))
        output = self.run_line(f"{KAVLOR} AN {directory} & wait $!; echo \"[rc $?]\"")
        self.assertIn("[rc 0]", output)
        self.assertIn("Bis jetzt insgesamt 0.0 Betriebsstunden.", output)
        with open(os.path.join(directory, "KAVLOR.DAT"), "rb") as f:
            self.assertEqual(f.read()[1:2], b"a")

    def test_a_question_waits_as_a_stopped_job_until_fg(self):
        # Stored switch-on after the clock: the clock question comes.
        directory = self.data_dir(kavtest.record_bytes("a", 8, 0, 0, 3, 1, 2100))
        self.shell.sendline(f"{KAVLOR} AUS {directory} &")
        self.shell.expect_exact('"N" ein: ')
        jobs = ""
        deadline = time.monotonic() + 5
        while "Stopped" not in jobs and time.monotonic() < deadline:
            jobs = self.run_line("jobs -l")
        self.assertIn("Stopped (tty output)", jobs)
        self.shell.sendline("fg")
        self.shell.expect_exact(f"AUS {directory}\r\n")
        time.sleep(0.3)
        self.shell.send("J\r")  # the user confirms the clock: exit code 1
        self.shell.expect_exact("konsultieren !")
        self.shell.expect_exact("$ ")
        self.assertIn("[rc 1]", self.run_line('echo "[rc $?]"'))
        modes = self.run_line("stty -a")
        self.assertIn(" icanon ", modes)
        self.assertIn(" echo ", modes)


if __name__ == "__main__":
    unittest.main()
