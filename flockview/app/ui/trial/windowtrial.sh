#!/usr/bin/env bash
# The window trial: Flockview started as a user starts it, on a virtual display with a window
# manager, driven by keys and the mouse. `flockview DEMO` with the demo's private settings; choose the
# small demo company; the list of 75 people with their logins; select all and copy the report (its
# charts grouped by the compare fields); a find without a date limit keeps the rows; a double click
# opens the row's user in Soloview; both windows close and Flockview exits 0. Every wait is on a
# window title, a file or the clipboard, with a deadline. The captures of a run (xwd of each window,
# PNG when ImageMagick is there) and what was copied are kept in CAPTURES for a person to look at.
#
# Usage: windowtrial.sh BUILD_DIR SOURCE_DIR CAPTURES   (TRIAL_DISPLAY=N uses display :N)
# Exit 0 passed, 1 failed, 77 skipped (Xvfb, openbox, xdotool, xwd, xclip or xprop missing).
set -uo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
shots=$3

for tool in Xvfb openbox xdotool xwd xclip xprop; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "window trial skipped: $tool is not installed"
    exit 77
  fi
done
flockview=$build/flockview/flockview
soloview=$build/soloview/soloview
for program in "$flockview" "$soloview" "$build/platform/tenvora-reg"; do
  [ -x "$program" ] || { echo "window trial: $program is not built" >&2; exit 1; }
done

rm -rf "$shots"
mkdir -p "$shots"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/window-trial.XXXXXX")
xvfb_pid= openbox_pid= flockview_pid=
failures=()

cleanup() {
  for pid in $flockview_pid $openbox_pid $xvfb_pid; do
    kill "$pid" 2> /dev/null
  done
  wait 2> /dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

step() { echo "window trial: $*"; }

# Captures one window into the captures folder (xwd of the window itself: a capture of the root
# window shows dialogs as black rectangles on this server).
capture() {
  local id=$1 name=$2
  xwd -silent -id "$id" -out "$shots/$name.xwd" 2> /dev/null || return 0
  if command -v convert > /dev/null 2>&1 && convert "$shots/$name.xwd" "$shots/$name.png" 2> /dev/null; then
    rm -f "$shots/$name.xwd"
  fi
}

capture_all() {
  local n=0 id title
  for id in $(xdotool search --onlyvisible --name '.' 2> /dev/null); do
    title=$(xdotool getwindowname "$id" 2> /dev/null | tr -c 'A-Za-z0-9.-' '_')
    capture "$id" "$1-$((n++))-$title"
  done
}

fail() {
  echo "window trial FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && capture_all failure
  cp "$tmp"/*.log "$shots"/ 2> /dev/null
  exit 1
}

# wait_for WHAT SECONDS COMMAND...: runs COMMAND until it succeeds, for at most SECONDS.
wait_for() {
  local what=$1 limit=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || fail "waited ${limit}s for $what"
    sleep 0.2
  done
}

# The first visible window whose title matches the pattern (extended regular expression).
window_named() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }

clipboard() { xclip -o -selection clipboard 2> /dev/null; }

# Presses Ctrl+C in the window until the clipboard holds text for which CHECK succeeds; keeps it.
copy_until() {
  local window=$1 what=$2 file=$3 limit=$4
  shift 4
  local end=$((SECONDS + limit))
  while :; do
    xdotool key --clearmodifiers ctrl+c
    clipboard > "$file"
    "$@" "$file" && return 0
    [ "$SECONDS" -lt "$end" ] || fail "the clipboard never held $what (last copy: $file)"
    sleep 0.3
  done
}

# A private user: home, settings, folders; the demo's settings with its shared settings file.
export HOME=$tmp/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
unset XDG_RUNTIME_DIR QT_QPA_PLATFORM TENVORA_SERVICE_BASE
export TENVORA_HELP_DIR=$src/help
export TENVORA_OPENER=true  # nothing is opened in a browser
. "$src/.ci/demo-settings.sh"
demo_settings "$tmp/demo" "$build" || fail "the demo's settings could not be written"

# The X server on a free display (TRIAL_DISPLAY=N: on :N), then the window manager.
if [ -n "${TRIAL_DISPLAY:-}" ]; then
  Xvfb ":$TRIAL_DISPLAY" -screen 0 1280x800x24 -nolisten tcp 2> "$tmp/xvfb.log" &
  xvfb_pid=$!
  wait_for "the X server on :$TRIAL_DISPLAY" 30 xprop -display ":$TRIAL_DISPLAY" -root
  echo "$TRIAL_DISPLAY" > "$tmp/display"
else
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$tmp/display" 2> "$tmp/xvfb.log" &
  xvfb_pid=$!
fi
wait_for "the X server" 30 test -s "$tmp/display"
export DISPLAY=:$(head -n 1 "$tmp/display")
openbox --sm-disable > "$tmp/openbox.log" 2>&1 &
openbox_pid=$!
wait_for "the window manager" 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

step "starting flockview DEMO on $DISPLAY"
"$flockview" DEMO > "$shots/flockview-stdout.txt" 2> "$shots/flockview-stderr.txt" &
flockview_pid=$!

# First start: the size question, and no call to support before it.
wait_for "the demo size question" 60 has_window '^(Choose Demo Size|Contact Tenvora Support)$'
if has_window '^Contact Tenvora Support$'; then
  fail "the first thing shown is the missing shared settings file warning"
fi
main=$(window_named '^Flockview$')
[ -n "$main" ] && capture "$main" 01-first-start-window
size=$(window_named '^Choose Demo Size$')
capture "$size" 02-first-start-size-question
xdotool windowactivate --sync "$size" 2> /dev/null || xdotool windowfocus --sync "$size"
xdotool key --clearmodifiers space  # the first button, "Small Group (75 employees)", has the focus
wait_for "the size question to close" 30 no_window '^Choose Demo Size$'

step "waiting for the demo company's period database"
wait_for "the period database in the window's title" 300 has_window 'DEMO\.hsr - Flockview$'
main=$(window_named 'DEMO\.hsr - Flockview$')
for message in 'Building Database' 'Data Folder' 'Flockview'; do
  if has_window "^$message\$" && [ "$(window_named "^$message\$")" != "$main" ]; then
    capture "$(window_named "^$message\$")" 03-unexpected-message
  fi
done
xdotool windowactivate --sync "$main" 2> /dev/null || xdotool windowfocus --sync "$main"
capture "$main" 03-list

# The list: all 75 people, each with a login. A click in the list gives it the keys.
xdotool mousemove --window "$main" 150 230 click 1
xdotool key --clearmodifiers ctrl+a
rows_are() { [ "$(head -n 1 "$2" | cut -c1-7)" = "Record#" ] && [ "$(grep -c . "$2")" -eq "$1" ]; }
copy_until "$main" "the 75 rows of the list" "$shots/list.txt" 30 rows_are 76
login_column=$(head -n 1 "$shots/list.txt" | tr '\t' '\n' | grep -n -x 'Login' | cut -d: -f1)
[ -n "$login_column" ] || fail "the list has no Login column ($shots/list.txt)"
empty_logins=$(tail -n +2 "$shots/list.txt" | cut -f"$login_column" | grep -c -x '')
[ "$empty_logins" -eq 0 ] || fail "$empty_logins rows of the list have an empty Login ($shots/list.txt)"
step "the list shows 75 people, each with a login"
capture "$main" 04-list-selected

# The report of the selection: F6 moves to the report pane, Ctrl+C copies the report.
xdotool key --clearmodifiers F6
is_report() { grep -q 'Report on 75 users' "$1"; }
copy_until "$main" "the averaged report of the 75 people" "$shots/report.txt" 30 is_report
capture "$main" 05-report
for caption in 'Population Risk by Location' 'Population Risk by Department'; do
  if ! grep -q "$caption" "$shots/report.txt"; then
    failures+=("the copied report has no chart \"$caption\" (the charts are not grouped by the compare fields)")
  fi
done

# A find without a date limit (the demo starts with the date box unchecked): the rows remain.
xdotool key --clearmodifiers ctrl+f
wait_for "the Find dialog" 30 has_window '^Custom Health Status Report Database Search$'
find=$(window_named '^Custom Health Status Report Database Search$')
xdotool windowactivate --sync "$find" 2> /dev/null || xdotool windowfocus --sync "$find"
# On the first page: "If Tenvora Version is" 5 (every demo user runs version 5). Alt+W checks and
# focuses "Find by Network Login"; Space unchecks it; Shift+Tab reaches "Find by Tenvora Version"
# (the unchecked login's text box takes no focus), Space checks it, Tab moves into its text box.
xdotool key --clearmodifiers --delay 150 alt+w space shift+Tab space Tab
xdotool type --delay 100 5
capture "$find" 06-find-dialog
xdotool key --clearmodifiers Return  # Find Now
wait_for "the Find dialog to close" 30 no_window '^Custom Health Status Report Database Search$'
wait_for "the window after the find" 120 has_window 'DEMO\.hsr - Flockview$'
main=$(window_named 'DEMO\.hsr - Flockview$')
xdotool windowactivate --sync "$main" 2> /dev/null || xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 150 230 click 1
xdotool key --clearmodifiers ctrl+a
copy_until "$main" "the 75 rows after the find" "$shots/list-after-find.txt" 60 rows_are 76
step "the find without a date limit kept the 75 rows"
capture "$main" 07-after-find

# A double click on a row opens that user in Soloview.
xdotool mousemove --window "$main" 150 230 click --repeat 2 --delay 120 1
wait_for "a Soloview window" 60 has_window ' - Soloview$'
solo=$(window_named ' - Soloview$')
capture "$solo" 08-soloview
solo_pid=$(xdotool getwindowpid "$solo" 2> /dev/null)
step "Soloview opened: $(xdotool getwindowname "$solo")"

# Both close cleanly: Soloview by its window's close, then Flockview, which exits 0.
xdotool windowactivate --sync "$solo" 2> /dev/null || xdotool windowfocus --sync "$solo"
xdotool key --clearmodifiers alt+F4
wait_for "Soloview to close" 30 no_window ' - Soloview$'
# Gone, or ended and waiting for its parent to collect it.
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2> /dev/null)
  [ -z "$state" ] || [ "${state:0:1}" = Z ]
}
if [ -n "$solo_pid" ]; then
  wait_for "Soloview to end" 30 ended "$solo_pid"
fi
main=$(window_named 'DEMO\.hsr - Flockview$')
xdotool windowactivate --sync "$main" 2> /dev/null || xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+F4
wait_for "Flockview to end" 60 ended "$flockview_pid"
wait "$flockview_pid"
code=$?
flockview_pid=
[ "$code" -eq 0 ] || fail "Flockview exited with $code (stderr: $shots/flockview-stderr.txt)"
step "both windows closed; Flockview exited 0"

if [ ${#failures[@]} -gt 0 ]; then
  printf 'window trial FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
step "passed (captures in $shots)"
exit 0
