#!/bin/sh
# Installs the build into a temporary DESTDIR and checks the tree; validates the desktop entries;
# checks that the MIME package makes a data file and a report database recognised; builds the
# Debian package and lists its contents.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR WITH_QT(0|1)
set -eu
build=$1; source=$2; withqt=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tenvora-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr > "$tmp/install.log" || {
  cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
root="$tmp/root/usr"

programs="flockview tenvora-reg tenvora-service"
[ "$withqt" = 1 ] && programs="$programs soloview wardroom"
for p in $programs; do
  [ -x "$root/bin/$p" ] || fail "program $p is not installed"
  [ -s "$root/share/man/man1/$p.1" ] || fail "manual page of $p is missing"
  grep -q -- '--help' "$root/share/man/man1/$p.1" || fail "manual page of $p holds no help text"
done
[ -s "$root/share/mime/packages/tenvora.xml" ] || fail "MIME package missing"
for page in Soloview/index.htm Soloview/risk.htm Flockview/index.htm Flockview/ContextHelp/RiskLevel.htm \
            helpdlrr.htm interpdata.htm; do
  [ -s "$root/share/tenvora/help/$page" ] || fail "help page $page missing"
done

if [ "$withqt" = 1 ]; then
  for entry in flockview soloview wardroom; do
    f="$root/share/applications/$entry.desktop"
    [ -s "$f" ] || fail "desktop entry $entry missing"
    desktop-file-validate "$f" || fail "desktop entry $entry does not validate"
    icon=$(sed -n 's/^Icon=//p' "$f")
    [ -s "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon of $entry missing"
  done
  grep -q '^MimeType=application/x-tenvora-userdata;' "$root/share/applications/soloview.desktop" ||
    fail "Soloview does not open data files"
  grep -q '^MimeType=application/x-tenvora-reports;' "$root/share/applications/flockview.desktop" ||
    fail "Flockview does not open report databases"
fi

# The MIME database in a private data folder: a data file by name and by content, a report database
# and a find preset by name.
mkdir -p "$tmp/home/mime/packages" "$tmp/files"
cp "$root/share/mime/packages/tenvora.xml" "$tmp/home/mime/packages/"
update-mime-database "$tmp/home/mime" > /dev/null 2>&1 || fail "update-mime-database refused the package"
printf '\356\055\123\001\370\007\000\000' > "$tmp/files/demo.tid"
cp "$tmp/files/demo.tid" "$tmp/files/no-extension"
printf 'MS1\377EAann@x.org\377\r\n' > "$tmp/files/Master Database.hsr"
printf 'TCRxx=1\n' > "$tmp/files/preset.hfp"
query() {
  XDG_DATA_HOME="$tmp/home" XDG_DATA_DIRS="$tmp/home:/usr/share" XDG_CURRENT_DESKTOP=X-Generic \
    xdg-mime query filetype "$1"
}
[ "$(query "$tmp/files/demo.tid")" = application/x-tenvora-userdata ] || fail ".tid not recognised: $(query "$tmp/files/demo.tid")"
[ "$(query "$tmp/files/no-extension")" = application/x-tenvora-userdata ] || fail "data file magic not recognised"
[ "$(query "$tmp/files/Master Database.hsr")" = application/x-tenvora-reports ] || fail ".hsr not recognised"
[ "$(query "$tmp/files/preset.hfp")" = application/x-tenvora-findpreset ] || fail ".hfp not recognised"

# The Debian package from the same rules.
if command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$tmp/deb" > "$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$tmp"/deb/*.deb | head -n 1)
  [ -n "$deb" ] || fail "no package was made"
  dpkg-deb --contents "$deb" > "$tmp/contents"
  for want in ./usr/bin/flockview ./usr/share/mime/packages/tenvora.xml ./usr/share/tenvora/help/Soloview/risk.htm \
              ./usr/share/man/man1/flockview.1; do
    grep -q " $want\$" "$tmp/contents" || fail "package lacks $want"
  done
  if [ "$withqt" = 1 ]; then
    for want in ./usr/bin/soloview ./usr/share/applications/flockview.desktop \
                ./usr/share/icons/hicolor/scalable/apps/tenvora-flockview.svg; do
      grep -q " $want\$" "$tmp/contents" || fail "package lacks $want"
    done
  fi
  dpkg-deb --field "$deb" Depends | grep -q 'shared-mime-info' || fail "package declares no dependencies"
fi
echo "check-install: install tree, desktop entries, MIME types and package are in order"
