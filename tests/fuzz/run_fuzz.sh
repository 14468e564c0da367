#!/usr/bin/env bash
# Builds the parser fuzzer with clang's libFuzzer and runs it briefly.
set -euo pipefail
source_dir=$1
work_dir=$2
seconds=${3:-10}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
mkdir -p "$work_dir/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$source_dir" "$source_dir/tests/fuzz/parse_fuzzer.cpp" \
  "$source_dir/common/parsing.cpp" "$source_dir/common/record.cpp" -o "$work_dir/parse_fuzzer"
for seed in "42" " -15" '$1F' "-\$80000000" "1.5" ".5" "1E3" "2.5E+1" "1,5" "1.7E38"; do
  printf '%s' "$seed" >"$work_dir/corpus/$(printf '%s' "$seed" | md5sum | cut -c1-8)"
done
"$work_dir/parse_fuzzer" -max_total_time="$seconds" -max_len=64 -print_final_stats=0 "$work_dir/corpus" 2>&1 | tail -5
