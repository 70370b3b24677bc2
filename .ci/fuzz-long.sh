#!/usr/bin/env bash
# Runs every built fuzz target for SECONDS each, keeping a corpus per target in BUILD/fuzz/corpus-NAME
# (grown from run to run), and prints the executions and findings of each.
# Usage: fuzz-long.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=$1; secs=${2:-3600}
shopt -s nullglob
found=0
for t in "$build"/fuzz/fuzz_*; do
  [ -x "$t" ] && [ -f "$t" ] || continue
  name=$(basename "$t")
  corpus="$build/fuzz/corpus-$name"; findings="$build/fuzz/findings-$name"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz/long-$name.log"
  "$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" > "$log" 2>&1
  rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  n=$(ls "$findings" | wc -l)
  found=$((found + n))
  echo "$name: ${execs:-?} executions in ${secs}s, corpus $(ls "$corpus" | wc -l) inputs, findings $n (exit $rc)"
done
[ "$found" -eq 0 ] || { echo "findings are kept in $build/fuzz/findings-*"; exit 1; }
