#!/usr/bin/env bash
# The layer check must fail on a planted wrong include and pass the same small tree without it.
set -u
check=$(cd "$(dirname "$0")" && pwd)/checklayers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/flockview/reports/core" "$tree/flockview/app/core" "$tree/common" "$tree/flockview/reports/tests"
printf '#include "flockview/reports/core/a.h"\n#include "common/c.h"\n' > "$tree/flockview/app/core/b.h"
printf '#include "common/c.h"\n#include <vector>\n' > "$tree/flockview/reports/core/a.h"
printf '#include "platform/p.h"\n' > "$tree/common/c.h"
printf '#include "flockview/app/core/b.h"\n' > "$tree/flockview/reports/tests/test_a.cpp"
if ! out=$(bash "$check" "$tree"); then
  echo "clean tree failed: $out"
  exit 1
fi
printf '#include "flockview/app/core/b.h"\n' >> "$tree/flockview/reports/core/a.h"
printf '#include <QWidget>\n' >> "$tree/common/c.h"
out=$(bash "$check" "$tree") && { echo "planted includes passed"; exit 1; }
grep -q 'flockview/reports/core/a.h:3: flockview/reports/core may not include flockview/app/core/b.h' <<<"$out" ||
  { echo "reports -> app not reported: $out"; exit 1; }
grep -q 'common/c.h:2: common may not include the Qt header QWidget' <<<"$out" ||
  { echo "Qt in common not reported: $out"; exit 1; }
echo "layer check self-test passed"
