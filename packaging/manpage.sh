#!/bin/sh
# Writes a manual page from a program's --help text.
# Usage: manpage.sh PROGRAM NAME SUMMARY OUT
set -eu
program=$1; name=$2; summary=$3; out=$4
help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1) || {
  echo "manpage.sh: $program --help failed" >&2; exit 1; }
[ -n "$help" ] || { echo "manpage.sh: $program --help printed nothing" >&2; exit 1; }
upper=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
{
  printf '.TH %s 1 "" "Tenvora reporting suite" "User Commands"\n' "$upper"
  printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
  printf '.SH DESCRIPTION\nThe text below is what\n.B %s --help\nprints.\n.PP\n.nf\n' "$name"
  # Backslashes doubled; a line starting with "." or "'" is protected.
  printf '%s\n' "$help" | sed -e 's/\\/\\\\/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n.SH FILES\n.TP\n.I ~/.config/tenvora/registry/user.reg\nthe current user'"'"'s settings\n'
  printf '.TP\n.I /usr/share/tenvora/help\nhelp pages\n'
  printf '.SH SEE ALSO\n.BR flockview (1),\n.BR soloview (1),\n.BR wardroom (1),\n.BR tenvora-reg (1),\n.BR tenvora-service (1)\n'
} > "$out.tmp"
mv "$out.tmp" "$out"
