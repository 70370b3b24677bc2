#!/bin/sh
# Writes a program's manual page from its --help text: the usage lines make the SYNOPSIS, each mode
# with its help and options the DESCRIPTION, the options of every mode OPTIONS, the closing notes a
# NOTES section; EXIT STATUS, ENVIRONMENT and FILES follow, the files under the prefix installed.
# Usage: manpage.sh PROGRAM NAME SUMMARY EXIT_STATUS PREFIX DATE VERSION OUT
set -eu
program=$1; name=$2; summary=$3; exitstatus=$4; prefix=$5; date=$6; version=$7; out=$8
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$program" --help 2>&1) || {
  echo "manpage.sh: $program --help failed" >&2; exit 1; }
[ -n "$help" ] || { echo "manpage.sh: $program --help printed nothing" >&2; exit 1; }
upper=$(printf '%s' "$name" | tr 'a-z' 'A-Z')

# Text for roff: backslashes and hyphens escaped, a leading "." or "'" protected.
esc() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

body=$(printf '%s\n' "$help" | esc | awk '
  function close_mode() { if (inmode) { print ".RE"; inmode = 0 } }
  /^Usage:$/ { section = "usage"; next }
  /^Options of every mode:$/ {
    close_mode(); section = "shared"; print ".SH OPTIONS"; print "Every mode accepts:"; next
  }
  section == "usage" && /^  [^ ]/ {
    close_mode()
    line = substr($0, 3)
    print line > "/dev/stderr"
    if (rows++) print ".PP"
    print "\\fB" line "\\fR"; print ".RS"; inmode = 1; next
  }
  section == "usage" && /^      [^ ]/ { sub(/^ +/, ""); print; next }
  (section == "usage" && /^        [^ ]/) || (section == "shared" && /^  [^ ]/) {
    sub(/^ +/, "")
    if (match($0, /   */)) { opt = substr($0, 1, RSTART - 1); text = substr($0, RSTART + RLENGTH) }
    else { opt = $0; text = "" }
    print ".TP"; print ".B " opt; if (text != "") print text
    next
  }
  /^ +[^ ]/ { sub(/^ +/, ""); print; next }
  /^$/ { if (section == "notes") print ".PP"; next }
  {
    if (section != "notes") { close_mode(); section = "notes"; print ".SH NOTES" }
    print
  }
  END { close_mode() }' 2> "$out.synopsis")

{
  printf '.TH %s 1 "%s" "tenvora\\-reporting %s" "User Commands"\n' "$upper" "$date" "$version"
  printf '.nh\n.ad l\n'
  printf '.SH NAME\n%s \\- %s\n' "$(printf '%s' "$name" | esc)" "$(printf '%s' "$summary" | esc)"
  printf '.SH SYNOPSIS\n'
  first=1
  while IFS= read -r line; do
    [ $first = 1 ] || printf '.br\n'
    first=0
    printf '\\fB%s\\fR\n' "$line"
  done < "$out.synopsis"
  printf '.SH DESCRIPTION\n'
  printf '%s\n' "$body"
  printf '.SH EXIT STATUS\n%s\n' "$(printf '%s' "$exitstatus" | esc)"
  cat <<ROFF
.SH ENVIRONMENT
.TP
.B TENVORA_REGISTRY_DIR
puts both settings hives in that folder as
.I user.reg
and
.IR machine.reg .
.TP
.B TENVORA_FOLDERS_ROOT
puts every special folder (documents, application data, temporary files)
below that folder.
.TP
.B TENVORA_HELP_DIR
a folder of help pages used before the installed ones.
.TP
.B TENVORA_SERVICE_BASE
address of the maker's web service (scheme, host and port).
.TP
.BR XDG_CONFIG_HOME ", " XDG_DATA_HOME ", " XDG_STATE_HOME ", " XDG_RUNTIME_DIR
where the user's settings, data, crash reports and lock files go (see FILES).
.SH FILES
.TP
.I \${XDG_CONFIG_HOME:\-~/.config}/tenvora/registry/user.reg
the current user's settings.
.TP
.I /etc/xdg/tenvora/machine.reg
the machine's settings (the drive table among them).
.TP
.I $(printf '%s' "$prefix" | esc)/share/tenvora/help
the help pages.
.TP
.I \${XDG_STATE_HOME:\-~/.local/state}/tenvora
crash reports.
.SH SEE ALSO
.BR flockview (1),
.BR soloview (1),
.BR wardroom (1),
.BR tenvora\-reg (1),
.BR tenvora\-service (1)
ROFF
} | awk '
  # Text lines wrapped at 78 columns (requests stay whole); a wrapped line that would start with
  # a dot or an apostrophe is protected.
  /^[.]/ || length($0) <= 78 { print; next }
  {
    n = split($0, w, " "); line = ""
    for (i = 1; i <= n; ++i) {
      if (line != "" && length(line) + 1 + length(w[i]) > 78) { emit(line); line = w[i] }
      else line = line (line == "" ? "" : " ") w[i]
    }
    if (line != "") emit(line)
  }
  function emit(l) { if (l ~ /^[.'"'"']/) l = "\\&" l; print l }' > "$out.tmp"
rm -f "$out.synopsis"
mv "$out.tmp" "$out"
