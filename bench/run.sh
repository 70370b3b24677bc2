#!/usr/bin/env bash
# Runs every benchmark of a build folder. Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in "$here"/bench_*.sh; do
  echo "== $(basename "$s")"
  bash "$s" "$build"
done
