#!/usr/bin/env bash
# Runs the programs that are built on a demo directory ./demo/.
set -euo pipefail
build=${1:-build}
mkdir -p demo
built=()
for p in kavinit kavlor kavedit; do
  [ -x "$build/$p" ] && built+=("$p")
done
echo "Built programs: ${built[*]:-none}"
