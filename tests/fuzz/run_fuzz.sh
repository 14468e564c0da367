#!/usr/bin/env bash
# Runs one fuzz target over its seeds: fuzzer, seed dir, corpus dir, runs,
# longest input.
# A fresh corpus from the seeds and a fixed random seed make every run the
# same sequence of inputs, so a failure found here is found again.
set -euo pipefail
fuzzer=$1
seeds=$2
corpus=$3
runs=${4:-1000000}
max_len=${5:-64}
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$seeds"/* "$corpus"/
"$fuzzer" -seed=1 -runs="$runs" -max_len="$max_len" -print_final_stats=0 "$corpus" 2>&1 | tail -5
