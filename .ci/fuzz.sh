#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time each. Usage: fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1; secs=${2:-15}
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built"; exit 0; fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="$build/fuzz/corpus-$name"; mkdir -p "$corpus"
  echo "fuzzing $name for ${secs}s" >&2
  "$t" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" 2> "$build/fuzz/$name.log" \
    || { tail -n 60 "$build/fuzz/$name.log"; echo "fuzz target $name failed"; exit 1; }
done
echo "fuzzing: ${#targets[@]} targets ran clean"
