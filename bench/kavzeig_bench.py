#!/usr/bin/env python3
"""Times kavzeig on histories of 10, 10^4 and 10^6 lines, with its peak
memory.

Usage: bench/kavzeig_bench.py [--build-dir DIR] [--data-dir DIR] [--runs N]
       [--lines 10,10000,1000000] [--check] [--without-sums]

Each history is a NEU line and then switch-ons and switch-offs twelve hours
apart, every line sealed as the writers seal it, and a record at its last
switch-off, so the chain is whole. Every run of VERLAUF (text and JSON),
STAND and METRIK is started by kavlor_run_timer in a new session without a
terminal, which measures wall time and peak resident memory; the medians
of --runs runs are printed. The aims: peak memory flat, STAND and METRIK
at most 10 % dearer on the longest history than on 10 lines, VERLAUF
linear in the lines. With --check the exit code is 1 when an aim is missed.
"""

import argparse
import datetime
import os
import statistics
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from kavlor_bench import build, timed_run  # noqa: E402
from kavrecord import record_bytes  # noqa: E402

COMMANDS = {"VERLAUF": ["VERLAUF"], "VERLAUF --json": ["VERLAUF", "--json"],
            "STAND": ["STAND"], "METRIK": ["METRIK"]}
FLAT = ("STAND", "METRIK")
AIM = 1.10


def sealed(body):
    return body + " crc=%08x\n" % zlib.crc32(body.encode())


def write_history(directory, lines, sums=True):
    """A whole history of `lines` lines and the record of its last line;
    with `sums` its switch-offs carry the running sums as the writers
    write them, without them it is a history of older writers."""
    moment = datetime.datetime(2000, 1, 1, 8, 0, 0)
    step = datetime.timedelta(hours=12)
    total = 0.0
    iso = "%Y-%m-%dT%H:%M:%S+00:00"
    with open(os.path.join(directory, "KAVLOR.LOG"), "w") as log:
        log.write(sealed(moment.strftime(iso) + " NEU status=a total=0.0000"
                         + (" sessions=0.0000 booked=0" if sums else "")))
        switched_on = moment
        for i in range(1, lines):
            moment += step
            if i % 2 == 1:
                total += 12.0
                carried = " sessions=%.4f booked=0" % total if sums else ""
                log.write(sealed("%s AUS status=l total=%.4f since=%s hours=12.0000%s"
                                 % (moment.strftime(iso), total, switched_on.strftime(iso),
                                    carried)))
            else:
                switched_on = moment
                log.write(sealed("%s AN status=a total=%.4f" % (moment.strftime(iso), total)))
    status = "l" if lines % 2 == 0 else "a"
    record = record_bytes(status, moment.hour, moment.minute, moment.second, moment.day,
                          moment.month, moment.year, total)
    for name in ("KAVLOR.DAT", "KAVLOR.BAK"):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(record)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.environ.get("KAV_BUILD_DIR",
                                                          os.path.join(HERE, "..", "build")))
    parser.add_argument("--data-dir", default=None)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lines", default="10,10000,1000000")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--without-sums", action="store_true",
                        help="lines as older writers wrote them, which METRIK reads whole")
    options = parser.parse_args()
    options.build_dir = os.path.abspath(options.build_dir)
    timer = build(options.build_dir, "kavlor_run_timer")
    kavzeig = os.path.join(options.build_dir, "kavzeig")
    os.environ["TZ"] = "UTC"
    sizes = [int(n) for n in options.lines.split(",")]
    results = {}
    with tempfile.TemporaryDirectory(prefix="kavzeig-bench-", dir=options.data_dir) as root:
        for lines in sizes:
            directory = os.path.join(root, str(lines))
            os.mkdir(directory)
            write_history(directory, lines, not options.without_sums)
            for name, words in COMMANDS.items():
                runs = [timed_run(timer, [kavzeig] + words + [directory + "/"], root)
                        for _ in range(options.runs)]
                results[(name, lines)] = (statistics.median(t for t, _ in runs),
                                          max(p for _, p in runs))
    print("%-16s" % "lines" + "".join("%22d" % n for n in sizes))
    for name in COMMANDS:
        print("%-16s" % name + "".join("%13.1f ms %5d KiB" % (results[(name, n)][0] * 1000,
                                                            results[(name, n)][1])
                                       for n in sizes))
    missed = []
    first, last = sizes[0], sizes[-1]
    for name in COMMANDS:
        if results[(name, last)][1] > AIM * results[(name, first)][1] + 512:
            missed.append(f"{name}: peak memory grows with the history")
    for name in FLAT:
        if results[(name, last)][0] > AIM * results[(name, first)][0]:
            missed.append(f"{name}: {results[(name, last)][0] / results[(name, first)][0]:.2f}x "
                          "the time at the fewest lines")
    for line in missed:
        print("missed:", line)
    return 1 if options.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
