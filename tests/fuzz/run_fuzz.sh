#!/usr/bin/env bash
# Runs one fuzz target briefly over its seeds: fuzzer, seed dir, corpus dir, seconds.
set -euo pipefail
fuzzer=$1
seeds=$2
corpus=$3
seconds=${4:-10}
mkdir -p "$corpus"
cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
"$fuzzer" -max_total_time="$seconds" -max_len=64 -print_final_stats=0 "$corpus" 2>&1 | tail -5
