#!/usr/bin/env bash
# The long run of every fuzz target: long_run.sh BUILD_DIR [SECONDS].
# Each target runs for SECONDS (600 unless given) on a corpus of its own
# that is kept between runs in BUILD_DIR/fuzz-corpus/<target>, grown from
# the seeds; at the end each prints its executions per second and the
# corpus's size. A failure leaves its input beside the corpus, as <target>-crash-*,
# and stops the run with the target's status.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-600}
here=$(cd "$(dirname "$0")" && pwd)
for seeds in "$here"/seeds/*/; do
  name=$(basename "$seeds")
  fuzzer=$(find "$build" -name "$name" -type f -perm -u+x -print -quit)
  if [[ -z $fuzzer ]]; then
    echo "$name: not built in $build (configure with the fuzz tests on and build)" >&2
    exit 2
  fi
  max_len=$(sed -n "s/^set(kav_fuzz_max_len_$name \([0-9]*\))/\1/p" "$here/CMakeLists.txt")
  corpus=$build/fuzz-corpus/$name
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/
  log=$build/fuzz-corpus/$name.log
  "$fuzzer" -max_total_time="$seconds" -max_len="${max_len:-64}" -artifact_prefix="$corpus-" \
    -print_final_stats=1 "$corpus" >"$log" 2>&1
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  files=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  echo "$name: $runs runs in ${seconds} s, $rate executions/s, corpus $files files, $bytes bytes"
done
