#!/usr/bin/env bash
# The layer check must fail on a planted wrong include and pass the same small tree without it.
set -u
check=$(cd "$(dirname "$0")" && pwd)/checklayers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/flockview/reports/core" "$tree/flockview/app/core" "$tree/common" "$tree/flockview/reports/tests" \
  "$tree/flockview/window" "$tree/flockview/find/ui" "$tree/flockview/app/ui"
printf '#include "flockview/reports/core/a.h"\n#include "common/c.h"\n' > "$tree/flockview/app/core/b.h"
printf '#include "common/c.h"\n#include <vector>\n' > "$tree/flockview/reports/core/a.h"
printf '#include "platform/p.h"\n' > "$tree/common/c.h"
printf '#include "flockview/app/core/b.h"\n' > "$tree/flockview/reports/tests/test_a.cpp"
# The window includes the subsystems' Qt files; they never include it.
printf '#include "flockview/find/ui/f.h"\n#include "flockview/app/ui/d.h"\n#include <QMainWindow>\n' > "$tree/flockview/window/w.h"
printf '#include "flockview/app/core/b.h"\n#include <QDialog>\n' > "$tree/flockview/find/ui/f.h"
printf '#include "flockview/find/ui/f.h"\n' > "$tree/flockview/app/ui/d.h"
if ! out=$(bash "$check" "$tree"); then
  echo "clean tree failed: $out"
  exit 1
fi
printf '#include "flockview/app/core/b.h"\n' >> "$tree/flockview/reports/core/a.h"
printf '#include <QWidget>\n' >> "$tree/common/c.h"
printf '#include "flockview/window/w.h"\n' >> "$tree/flockview/find/ui/f.h"
printf '#include "flockview/window/w.h"\n' >> "$tree/flockview/app/ui/d.h"
printf '#include "flockview/cli/headless.h"\n' >> "$tree/flockview/window/w.h"
out=$(bash "$check" "$tree") && { echo "planted includes passed"; exit 1; }
grep -q 'flockview/reports/core/a.h:3: flockview/reports/core may not include flockview/app/core/b.h' <<<"$out" ||
  { echo "reports -> app not reported: $out"; exit 1; }
grep -q 'common/c.h:2: common may not include the Qt header QWidget' <<<"$out" ||
  { echo "Qt in common not reported: $out"; exit 1; }
grep -q 'flockview/find/ui/f.h:3: flockview/find/ui may not include flockview/window/w.h' <<<"$out" ||
  { echo "find UI -> window not reported: $out"; exit 1; }
grep -q 'flockview/app/ui/d.h:2: flockview/app/ui may not include flockview/window/w.h' <<<"$out" ||
  { echo "dialogs -> window not reported: $out"; exit 1; }
grep -q 'flockview/window/w.h:4: flockview/window may not include flockview/cli/headless.h' <<<"$out" ||
  { echo "window -> headless modes not reported: $out"; exit 1; }
echo "layer check self-test passed"
