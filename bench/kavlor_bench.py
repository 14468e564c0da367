#!/usr/bin/env python3
"""Times whole runs of kavlor against /bin/true and reports peak memory.

Usage: bench/kavlor_bench.py [--build-dir DIR] [--data-dir DIR] [--runs N] [--check]

Each round runs /bin/true, `kavlor AN` on a running record stored 100 years
ago (no save) and `kavlor AUS` on a running record (with save). Every run is
started by the static launcher kavlor_run_timer in a new session without a
terminal, so the console falls back to standard input and output (both
/dev/null); the launcher measures wall time and peak resident memory. Then
the stepping benchmark runs. Both helpers are CMake targets that are built
on request only; this script builds them. With --check the exit code is 1
when a target is missed. The data files live in a fresh directory under
--data-dir (default: the system's temporary directory); the save makes them
durable, so the file system under it decides much of the cost of AUS.
"""

import argparse
import datetime
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from kavrecord import record_bytes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RATIO_TARGET = 3.0
MEMORY_TARGET_KIB = 4 * 1024


def record(status, year):
    return record_bytes(status, 12, 0, 0, 1, 1, year)


def timed_run(timer, command, cwd):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    report = subprocess.run([timer] + command, cwd=cwd, check=True, capture_output=True, text=True)
    microseconds, peak_kib, code = (int(word) for word in report.stdout.split())
    if code != 0:
        raise SystemExit(f"{' '.join(command)} ended with {code}")
    return microseconds / 1e6, peak_kib


def build(build_dir, target):
    subprocess.run(["cmake", "--build", build_dir, "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.environ.get("KAV_BUILD_DIR",
                                                          os.path.join(HERE, "..", "build")))
    parser.add_argument("--data-dir", default=None)
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    kavlor = build(build_dir, "kavlor")
    timer = build(build_dir, "kavlor_run_timer")

    century_ago = datetime.date.today().year - 100
    times = {"true": [], "AN": [], "AUS": []}
    peak = {"true": 0, "AN": 0, "AUS": 0}
    with tempfile.TemporaryDirectory(prefix="kavlor-bench-", dir=options.data_dir) as directory:
        data = os.path.join(directory, "KAVLOR.DAT")
        with open(os.path.join(directory, "KAVLOR.BAK"), "wb") as f:
            f.write(record("a", century_ago))
        for _ in range(options.runs):
            for name, command, stored in (("true", ["/bin/true"], None),
                                          ("AN", [kavlor, "AN"], century_ago),
                                          ("AUS", [kavlor, "AUS"], century_ago + 99)):
                if stored is not None:
                    with open(data, "wb") as f:
                        f.write(record("a", stored))
                spent, memory = timed_run(timer, command, directory)
                times[name].append(spent)
                peak[name] = max(peak[name], memory)

    baseline = statistics.median(times["true"])
    met = True
    print(f"{options.runs} runs each, medians:")
    for name in ("true", "AN", "AUS"):
        median = statistics.median(times[name])
        ratio = median / baseline
        print(f"  {name:5} {median * 1e3:8.3f} ms  {ratio:5.2f} x /bin/true  peak {peak[name]} KiB")
        if name != "true":
            met = met and ratio <= RATIO_TARGET and peak[name] < MEMORY_TARGET_KIB
    print(f"whole-run target (<= {RATIO_TARGET:g} x /bin/true, < 4 MiB): {'met' if met else 'MISSED'}")

    stepping = subprocess.run([build(build_dir, "kavlor_stepping_bench")])
    met = met and stepping.returncode == 0
    return 1 if options.check and not met else 0


if __name__ == "__main__":
    sys.exit(main())
