#!/usr/bin/env bash
# The cycle a new user goes through, in ./demo/: create the data files
# (kavinit, answered with J), switch on (kavlor AN), switch off (kavlor AUS).
# Each program runs on a pseudo-terminal of its own, whose output is shown
# here, so the demo works the same with or without a terminal and never
# waits for a key that nobody can press.
set -euo pipefail
build=${1:-build}

for p in kavinit kavlor; do
  if [ ! -x "$build/$p" ]; then
    echo "demo: $build/$p has not been built" >&2
    exit 1
  fi
done
mkdir -p demo

exec /usr/bin/python3 - "$build" <<'PYTHON'
import os
import sys
import time

import pexpect

build = os.path.abspath(sys.argv[1])
out = sys.stdout.buffer
interactive = sys.stdout.isatty()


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


run("kavinit", ["./demo/"], answer=b"J")
run("kavlor", ["AN", "./demo/"])
run("kavlor", ["AUS", "./demo/"])
say("\nThe log is in ./demo/KAVLOR.DAT, its backup in ./demo/KAVLOR.BAK.\n")
PYTHON
