#!/usr/bin/env bash
# The demo: Flockview's demo company, its period database and CSV export, and one employee's Soloview
# page. Headless (no DISPLAY, or DEMO_HEADLESS=1) it writes everything to a folder and says where; with
# a display it then starts Flockview on the demo company.
# Usage: demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
users=${DEMO_USERS:-75}
# A fixed seed: every demo shows the same company (DEMO_SEED=N for another one).
seed=${DEMO_SEED:-2026}

# The demo keeps its own settings and folders, so it never touches the operator's; like an installed
# organisation it has a shared settings file.
. "$(dirname "$0")/demo-settings.sh"
demo_settings "$out" "$build" || { echo "demo: cannot write the demo's settings in $out" >&2; exit 1; }

flockview="$build/flockview/flockview"
soloview="$build/soloview/soloview"

echo "Preparing the demo company ($users employees, seed $seed) in $out/work ..." >&2
period=$("$flockview" --demo --users "$users" --work "$out/work" --seed "$seed")
"$flockview" --check "$period" > "$out/period-check.txt"
"$flockview" --export-csv "$period" "$out/demo-period.csv" > /dev/null
# The group's averaged report with its charts, and one report per department for a safety meeting.
if "$flockview" --help | grep -q -- '--by COLUMN'; then
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$flockview" --report "$period" "$out/group-report.pdf" > /dev/null
  rm -rf "$out/by-department"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$flockview" --report "$period" --by Department "$out/by-department/" > /dev/null
fi

# The employee shown: the library's first, whose page has keyboard maps and report dates.
first=$(sed -n '2s/,.*//p' "$out/work/demouserlib.txt")
tid="$out/work/$first.tid"
[ -n "$first" ] && [ -f "$tid" ] || tid=$(find "$out/work" -maxdepth 1 -name '*.tid' | sort | head -n 1)
[ -n "$tid" ] || { echo "demo: no user data files were made" >&2; exit 1; }
name=$(basename "$tid" .tid)
"$soloview" --info "$tid" > "$out/$name-info.txt"
"$soloview" --export-csv "$tid" "$out/$name-daily.csv"
if [ -x "$soloview" ] && "$soloview" --help | grep -q -- '--render'; then
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$soloview" --render "$tid" "$out/$name.pdf" < /dev/null
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$soloview" --render "$tid" "$out/$name.png" < /dev/null
fi

cat <<MSG
Demo written to $out:
  period database   $period
  period CSV        $out/demo-period.csv
  group report      $out/group-report.pdf
  report book       $out/by-department/ (one PDF per department, a contents page)
  record count      $out/period-check.txt
  one employee      $out/$name-info.txt, $out/$name-daily.csv, $out/$name.pdf, $out/$name.png
  user data files   $out/work/*.tid
MSG

if [ -n "${DISPLAY:-}" ] && [ -z "${DEMO_HEADLESS:-}" ] && [ -z "${CI:-}" ]; then
  # The help pages of this tree (an installed copy finds its own).
  export TENVORA_HELP_DIR="$(cd "$(dirname "$0")/.." && pwd)/help"
  echo "Starting Flockview on the demo company (double-click a row to open it in Soloview) ..." >&2
  exec "$flockview" DEMO
fi
echo "No display: the demo outputs above are all there is to see (set DISPLAY to start Flockview)." >&2
