#!/usr/bin/env bash
# Runs every built fuzz target for a bounded, repeatable number of inputs (fixed seed; a time cap as
# well). Usage: fuzz.sh BUILD_DIR [MAX_SECONDS] ; FUZZ_RUNS sets the inputs per target.
set -euo pipefail
build=$1; secs=${2:-15}; runs=${FUZZ_RUNS:-40000}
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built"; exit 0; fi
ran=0
for t in "${targets[@]}"; do
  [ -x "$t" ] && [ -f "$t" ] || continue
  name=$(basename "$t")
  case "$name" in *.log) continue;; esac
  work="$build/fuzz/work-$name"; rm -rf "$work"; mkdir -p "$work/corpus"
  echo "fuzzing $name: $runs inputs, at most ${secs}s" >&2
  "$t" -seed=1 -runs="$runs" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$work/" "$work/corpus" 2> "$work/log" \
    || { tail -n 40 "$work/log"; echo "fuzz target $name failed; the input is in $work/"; exit 1; }
  ran=$((ran + 1))
done
echo "fuzzing: $ran targets ran clean"
