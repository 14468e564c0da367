#!/usr/bin/env bash
# The cycle a new user goes through, in ./demo/: create the data files
# (kavinit, answered with J), then a day's log: the record says the computer
# was switched on some hours ago, so kavlor AUS reports the running time and
# adds it to the total, and kavlor AN switches on again. After each save the
# two files are shown, so the backup can be seen turning over. Each program
# runs on a pseudo-terminal of its own, whose output is shown here, so the
# demo works the same with or without a terminal and never waits for a key
# that nobody can press.
set -euo pipefail
build=${1:-build}

for p in kavinit kavlor; do
  if [ ! -x "$build/$p" ]; then
    echo "demo: $build/$p has not been built" >&2
    exit 1
  fi
done
mkdir -p demo

exec /usr/bin/python3 - "$build" "$(dirname "$0")/.." <<'PYTHON'
import datetime
import os
import re
import sys
import time

import pexpect

build = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "support"))
from kavrecord import fields, record_bytes  # noqa: E402

out = sys.stdout.buffer
interactive = sys.stdout.isatty()
data = os.path.abspath("demo")
# The morning of the demo's day, as if the log had been kept for a while.
ran_for = datetime.timedelta(hours=3, minutes=16)
earlier_total = 120.5


def say(text):
    out.write(text.encode())
    out.flush()


def run(program, args, answer=None):
    say("\n$ " + " ".join([program] + args) + "\n")
    child = pexpect.spawn(os.path.join(build, program), args, dimensions=(25, 80), timeout=30)
    child.logfile_read = out
    try:
        if answer is not None:
            child.expect_exact(b"(J/N) ")
            if interactive:
                time.sleep(1)  # time to read the question
            child.send(answer)
        child.expect(pexpect.EOF)
    except pexpect.TIMEOUT:
        child.close(force=True)
        say("\ndemo: %s did not finish within 30 seconds\n" % program)
        sys.exit(1)
    child.close()
    code = child.exitstatus if child.exitstatus is not None else 128 + child.signalstatus
    pressed = "" if answer is None else answer.decode() + " pressed, "
    say("\n[%s: %sexit code %d]\n" % (program, pressed, code))
    if code != 0:
        sys.exit(1)


def record_at(status, moment, total):
    return record_bytes(status, moment.hour, moment.minute, moment.second,
                        moment.day, moment.month, moment.year, total)


def show_files():
    for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
        with open(os.path.join(data, name), "rb") as f:
            status, (hour, minute, second, day, month, year), total = fields(f.read())
        meaning = {"a": "running since", "l": "switched off at"}.get(status, "status " + status)
        say("  %s: %-15s %2d:%02d:%02d on %d.%d.%d, total %.1f hours\n"
            % (name, meaning, hour, minute, second, day, month, year, total))


def access_code():
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            found = re.search(r"^KAVEDIT_ACCESS_CODE:STRING=(.)$", f.read(), re.M)
    except OSError:
        found = None
    return found.group(1) if found else None


run("kavinit", ["./demo/"], answer=b"J")

now = datetime.datetime.now().replace(microsecond=0)
switched_on = now - ran_for
with open(os.path.join(data, "KAVLOR.DAT"), "wb") as f:
    f.write(record_at("a", switched_on, earlier_total))
with open(os.path.join(data, "KAVLOR.BAK"), "wb") as f:
    f.write(record_at("l", switched_on - datetime.timedelta(hours=15), earlier_total))
say("\nAs if the computer had been switched on %s ago, with %.1f hours logged before:\n"
    % (str(ran_for)[:-3].replace(":", " h ") + " min", earlier_total))
show_files()

run("kavlor", ["AUS", "./demo/"])
say("\nThe switch-off is saved; the backup now holds the record before it:\n")
show_files()

run("kavlor", ["AN", "./demo/"])
say("\nSwitched on again; the backup has turned over once more:\n")
show_files()

run("kavzeig", ["./demo/"])
say("\nkavzeig only reads: the status, the total and the session so far.\n")

code = access_code()
key = "press %s (the access key of this build)" % code if code else "press the access key"
say("\nTo look at or correct the record: %s/kavedit ./demo/, then %s.\n"
    % (os.path.relpath(build), key))
PYTHON
