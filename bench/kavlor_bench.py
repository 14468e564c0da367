#!/usr/bin/env python3
"""Times whole runs of kavlor against floor programs and /bin/true, and
reports peak memory.

Usage: bench/kavlor_bench.py [--build-dir DIR] [--data-dir DIR] [--runs N] [--check]

The floors (bench/floor_an.c, bench/floor_aus.c) do the least work with
the same guarantee: AN opens KAVLOR.DAT, reads 20 bytes, reads the clock
and writes one report; AUS makes the backup by a hard link renamed over
KAVLOR.BAK, syncs the directory, writes the new record through a synced
temporary file renamed over KAVLOR.DAT and syncs the directory again.

The data directory lies below a tree of two parent levels with a dozen
entries each, and every program is given it as DIR/. Each round runs, one
after the other, /bin/true, the AN floor, `kavlor AN` on a running record
stored 100 years ago (no save), the AUS floor and `kavlor AUS` (with save),
so all are measured alternately under the same conditions. Before each
AUS run the files are written anew and synced, outside the timed window.
Every run is started by the static launcher kavlor_run_timer in a new
session without a terminal (standard files /dev/null), which measures wall
time and peak resident memory. Then the stepping benchmark runs. The
helpers are CMake targets built on request only; this script builds them.
With --check the exit code is 1 when a target is missed. The tree lives
under --data-dir (default: the system's temporary directory), whose file
system decides much of the cost of AUS.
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
AN_TARGET = 1.2    # x /bin/true
AUS_TARGET = 1.2   # x the AUS floor
MEMORY_TARGET_KIB = 4 * 1024
ENTRIES_PER_LEVEL = 12


def record(status, year):
    return record_bytes(status, 12, 0, 0, 1, 1, year)


def timed_run(timer, command, cwd, expected=0):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    report = subprocess.run([timer] + command, cwd=cwd, check=True, capture_output=True, text=True)
    microseconds, peak_kib, code = (int(word) for word in report.stdout.split())
    if code != expected:
        raise SystemExit(f"{' '.join(command)} ended with {code}")
    return microseconds / 1e6, peak_kib


def build(build_dir, target):
    subprocess.run(["cmake", "--build", build_dir, "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, target)


def make_tree(root):
    """root/srv/kavlor/ with a dozen entries at each level; gives the path below root."""
    for level in ("srv", os.path.join("srv", "kavlor")):
        os.makedirs(os.path.join(root, level))
        for i in range(ENTRIES_PER_LEVEL - 1):
            name = os.path.join(root, level, f"entry{i:02d}")
            if i % 3 == 0:
                os.mkdir(name)
            else:
                with open(name, "wb") as f:
                    f.write(b"x" * 100)
    return "srv/kavlor/"


def durable(directory, files):
    """Writes the files anew and syncs them and the directory."""
    for name, content in files.items():
        path = os.path.join(directory, name)
        if os.path.lexists(path):
            os.unlink(path)
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(descriptor, content)
        os.fsync(descriptor)
        os.close(descriptor)
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(descriptor)
    os.close(descriptor)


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
    floor_an = build(build_dir, "kavlor_floor_an")
    floor_aus = build(build_dir, "kavlor_floor_aus")

    century_ago = datetime.date.today().year - 100
    names = ("true", "floor AN", "AN", "floor AUS", "AUS")
    times = {name: [] for name in names}
    peak = {name: 0 for name in names}
    with tempfile.TemporaryDirectory(prefix="kavlor-bench-", dir=options.data_dir) as root:
        data_path = make_tree(root)
        directory = os.path.join(root, data_path)
        kept = {"KAVLOR.BAK": record("a", century_ago)}
        for _ in range(options.runs):
            for name, command, stored in (("true", ["/bin/true"], None),
                                          ("floor AN", [floor_an, data_path], century_ago),
                                          ("AN", [kavlor, "AN", data_path], century_ago),
                                          ("floor AUS", [floor_aus, data_path], century_ago + 99),
                                          ("AUS", [kavlor, "AUS", data_path], century_ago + 99)):
                if stored is not None:
                    durable(directory, dict(kept, **{"KAVLOR.DAT": record("a", stored)}))
                spent, memory = timed_run(timer, command, root)
                times[name].append(spent)
                peak[name] = max(peak[name], memory)

    median = {name: statistics.median(times[name]) for name in names}
    print(f"{options.runs} rounds, each program once per round; medians:")
    for name in names:
        floor = median.get("floor " + name)
        versus_floor = f"  {median[name] / floor:5.2f} x floor" if floor else ""
        print(f"  {name:9} {median[name] * 1e3:8.3f} ms  {median[name] / median['true']:5.2f} x /bin/true"
              f"{versus_floor}  peak {peak[name]} KiB")
    an_ratio = median["AN"] / median["true"]
    aus_ratio = median["AUS"] / median["floor AUS"]
    memory_ok = max(peak["AN"], peak["AUS"]) < MEMORY_TARGET_KIB
    met = an_ratio <= AN_TARGET and aus_ratio <= AUS_TARGET and memory_ok
    print(f"targets (AN <= {AN_TARGET:g} x /bin/true, AUS <= {AUS_TARGET:g} x its floor, < 4 MiB): "
          f"{'met' if met else 'MISSED'}")

    stepping = subprocess.run([build(build_dir, "kavlor_stepping_bench")])
    met = met and stepping.returncode == 0
    return 1 if options.check and not met else 0


if __name__ == "__main__":
    sys.exit(main())
