#!/usr/bin/env bash
# Checks the include directions between folders: every quoted #include of a source file must name a
# folder the file's layer may use, and only Qt folders include Qt headers. Tests, benchmarks, fuzz
# targets and test helpers sit above every layer and are not checked.
#
# usage: checklayers.sh [TREE]     exit 0 when every include keeps its direction, else 1 with one line
#                                  per include that does not ("file:line: layer may not include path").
set -u
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$tree" || exit 2

base='platform/|common/'
# Flockview's subsystems, bottom up: each may use the ones before it. Above them stand the period
# session (no Qt), the headless modes (cli/) and the main window (window/), which nothing includes.
subsystems=(reports app find report_view email)

# Prints "<allowed include regex> <qt allowed 0|1>" for a file, or nothing when it is not checked.
layer_of() {
  local f=$1
  case $f in
    */tests/* | bench/* | fuzz/* | testsupport/*) return ;;
    platform/cli/*) echo "^($base) 0" ;;  # the registry tool's modes sit above the common library
    platform/*) echo "^(platform/) 0" ;;
    common/*) echo "^($base) 0" ;;
    service/*) echo "^($base|service/) 0" ;;
    widgets/*) echo "^($base|widgets/) 1" ;;
    wardroom/*) echo "^($base|wardroom/|widgets/) 1" ;;
    soloview/core/*) echo "^($base|soloview/core/) 0" ;;
    # A headless mode that draws renders offscreen with the Qt files of its program.
    soloview/cli/*) echo "^($base|widgets/|soloview/core/|soloview/ui/|soloview/cli/) 1" ;;
    soloview/ui/*) echo "^($base|widgets/|soloview/core/|soloview/ui/) 1" ;;
    soloview/*) echo "^($base|widgets/|soloview/) 1" ;;
    flockview/window/*)  # the main window, on top: every subsystem, its Qt files and the session
      local all="" s
      for s in "${subsystems[@]}"; do all+="flockview/$s/core/|flockview/$s/ui/|"; done
      echo "^($base|widgets/|${all}flockview/session/|flockview/window/) 1" ;;
    flockview/app/ui/*)  # the program's dialogs (Settings, Compare Periods, Trends), below the window
      local all="" s
      for s in "${subsystems[@]}"; do all+="flockview/$s/core/|flockview/$s/ui/|"; done
      echo "^($base|widgets/|${all}flockview/session/) 1" ;;
    flockview/cli/*)
      local layers="" s
      for s in "${subsystems[@]}"; do layers+="flockview/$s/core/|flockview/$s/ui/|"; done
      echo "^($base|widgets/|${layers}flockview/session/|flockview/cli/) 1" ;;
    flockview/session/*)  # the period session: above every core subsystem, no Qt
      local cores="" s
      for s in "${subsystems[@]}"; do cores+="flockview/$s/core/|"; done
      echo "^($base|${cores}flockview/session/) 0" ;;
    flockview/*/core/* | flockview/*/ui/*)
      local sub=${f#flockview/} kind allowed="$base" s
      kind=${sub#*/}; kind=${kind%%/*}; sub=${sub%%/*}
      [[ $kind == ui ]] && allowed+="|widgets/"
      for s in "${subsystems[@]}"; do
        allowed+="|flockview/$s/core/"
        [[ $kind == ui ]] && allowed+="|flockview/$s/ui/"
        [[ $s == "$sub" ]] && break
      done
      [[ $kind == ui ]] && echo "^($allowed) 1" || echo "^($allowed) 0" ;;
    flockview/*) echo "^($base|widgets/|flockview/) 1" ;;
  esac
}

status=0
while IFS= read -r file; do
  rule=$(layer_of "$file")
  [[ -z $rule ]] && continue
  allowed=${rule% *}
  qt=${rule##* }
  while IFS= read -r hit; do
    line=${hit%%:*}
    text=${hit#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      path=${BASH_REMATCH[1]}
      # A bare name is a file of the same folder.
      [[ $path != */* ]] && continue
      if ! [[ $path =~ $allowed ]]; then
        echo "$file:$line: $(dirname "$file") may not include $path"
        status=1
      fi
    elif [[ $qt == 0 && $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|Qt[A-Za-z]*/[^\>]*)\> ]]; then
      echo "$file:$line: $(dirname "$file") may not include the Qt header ${BASH_REMATCH[1]}"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' '*.hpp' '*.cc' 2>/dev/null ||
         find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')

exit $status
