#!/bin/sh
# Installs the build into a temporary DESTDIR (prefix /usr) and into a temporary prefix, and checks
# what a distribution checks: the tree, the manual pages (sections, date, lint, width), desktop
# entries, software-centre data, icons, the service's unit and system user, the MIME types, that an
# installed program finds the help pages of its own prefix; builds the Debian package and, when
# lintian is installed, requires it to report no error and no warning (pedantic).
# Usage: check-install.sh BUILD_DIR SOURCE_DIR WITH_QT(0|1)
set -eu
build=$1; source=$2; withqt=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tenvora-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }
have() { command -v "$1" > /dev/null 2>&1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr > "$tmp/install.log" || {
  cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
root="$tmp/root/usr"

programs="flockview tenvora-reg tenvora-service"
[ "$withqt" = 1 ] && programs="$programs soloview wardroom"
version=$(sed -n '1s/^tenvora-reporting (\([^)]*\)).*/\1/p' "$source/packaging/debian/changelog")
for p in $programs; do
  [ -x "$root/bin/$p" ] || fail "program $p is not installed"
  said=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$root/bin/$p" --version 2>&1) || fail "$p --version failed"
  [ "$said" = "$p $version (Tenvora reporting suite)" ] || fail "$p --version says '$said', the package is $version"
  page="$root/share/man/man1/$p.1.gz"
  [ -s "$page" ] || fail "manual page of $p is missing (or not compressed)"
  [ ! -e "$root/share/man/man1/$p.1" ] || fail "uncompressed manual page of $p"
  gzip -dc "$page" > "$tmp/$p.1"
  for section in NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"|EXIT STATUS' ENVIRONMENT FILES; do
    grep -Eq "^\\.SH ($section)\$" "$tmp/$p.1" || fail "manual page of $p has no section $section"
  done
  grep -Eq '^\.TH [A-Z-]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' "$tmp/$p.1" || fail "manual page of $p has no date"
  grep -q 'TENVORA_HELP_DIR' "$tmp/$p.1" || fail "manual page of $p does not name TENVORA_HELP_DIR"
  grep -q '^\.I /usr/share/tenvora/help$' "$tmp/$p.1" || fail "manual page of $p does not name the installed help pages"
  grep -q -- '\\-\\-help' "$tmp/$p.1" || fail "manual page of $p holds no help text"
  if have mandoc; then
    mandoc -Tlint -Wstyle "$tmp/$p.1" > "$tmp/lint" 2>&1 || true
    [ ! -s "$tmp/lint" ] || { cat "$tmp/lint" >&2; fail "mandoc finds faults in the manual page of $p"; }
  fi
  if have man; then
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$tmp/$p.1" > "$tmp/rendered" 2> "$tmp/warnings" || true
    [ ! -s "$tmp/warnings" ] || { cat "$tmp/warnings" >&2; fail "man warns about the manual page of $p"; }
    awk 'length($0) > 80 { bad = 1 } END { exit bad }' "$tmp/rendered" || fail "manual page of $p has lines over 80 columns"
  fi
done
[ -s "$root/share/mime/packages/tenvora.xml" ] || fail "MIME package missing"
for page in Soloview/index.htm Soloview/risk.htm Flockview/index.htm Flockview/ContextHelp/RiskLevel.htm \
            helpdlrr.htm interpdata.htm; do
  [ -s "$root/share/tenvora/help/$page" ] || fail "help page $page missing"
done
doc="$root/share/doc/tenvora-reporting"
[ -s "$doc/copyright" ] || fail "no copyright file"
gzip -t "$doc/changelog.gz" 2> /dev/null || fail "no compressed changelog"

# The service: a unit that starts the installed program as its own user, with its state under
# /var/lib, hardened, and not enabled by the installation.
unit="$tmp/root/usr/lib/systemd/system/tenvora-service.service"
[ -s "$unit" ] || fail "no systemd unit for tenvora-service"
for line in 'ExecStart=/usr/bin/tenvora-service ' 'User=tenvora-service' 'StateDirectory=tenvora-service' \
            'NoNewPrivileges=yes' 'ProtectSystem=strict' 'PrivateTmp=yes' 'ProtectHome=yes'; do
  grep -q "^$line" "$unit" || fail "the unit lacks $line"
done
grep -q '^u tenvora-service ' "$root/lib/sysusers.d/tenvora-service.conf" || fail "no system user for the service"
[ -z "$(find "$tmp/root" -path '*.wants/*' -print)" ] || fail "the installation enables a unit"
if have systemd-analyze; then
  # Verified as installed, with the program and the manual page of the staged tree.
  mkdir -p "$tmp/verify"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/bin/|" "$unit" > "$tmp/verify/tenvora-service.service"
  MANPATH="$root/share/man" systemd-analyze verify "$tmp/verify/tenvora-service.service" > "$tmp/verify.log" 2>&1 ||
    { cat "$tmp/verify.log" >&2; fail "systemd-analyze verify refuses the unit"; }
  [ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log" >&2; fail "systemd-analyze verify warns about the unit"; }
fi

# Software-centre data for every program.
for id in tenvora_reg tenvora_service; do
  [ -s "$root/share/metainfo/com.tenvora.$id.metainfo.xml" ] || fail "no metainfo for $id"
done

if [ "$withqt" = 1 ]; then
  for entry in flockview soloview wardroom; do
    f="$root/share/applications/$entry.desktop"
    [ -s "$f" ] || fail "desktop entry $entry missing"
    desktop-file-validate "$f" || fail "desktop entry $entry does not validate"
    icon=$(sed -n 's/^Icon=//p' "$f")
    [ -s "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon of $entry missing"
    grep -q "<launchable type=\"desktop-id\">$entry.desktop</launchable>" \
      "$root/share/metainfo/com.tenvora.$entry.metainfo.xml" || fail "no metainfo launching $entry"
  done
  if have appstreamcli; then
    appstreamcli validate --no-net --pedantic "$root"/share/metainfo/*.xml > "$tmp/appstream" 2>&1 ||
      { cat "$tmp/appstream" >&2; fail "appstreamcli refuses the metainfo"; }
    ! grep -q '^[EWI]:' "$tmp/appstream" || { cat "$tmp/appstream" >&2; fail "appstreamcli remarks on the metainfo"; }
  fi
  # PNG icons of every usual size beside the SVGs: programs under apps/, file types under mimetypes/.
  pngsize() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
  for size in 16 22 24 32 48 64 128 256; do
    for icon in apps/tenvora-flockview apps/tenvora-soloview apps/tenvora-wardroom \
                mimetypes/application-x-tenvora-userdata mimetypes/application-x-tenvora-reports; do
      png="$root/share/icons/hicolor/${size}x$size/$icon.png"
      [ -s "$png" ] || fail "icon $icon.png missing at $size px"
      [ "$(pngsize "$png")" = "${size}x$size" ] || fail "icon $png is $(pngsize "$png"), not ${size}x$size"
    done
  done
  for icon in application-x-tenvora-userdata application-x-tenvora-reports; do
    [ -s "$root/share/icons/hicolor/scalable/mimetypes/$icon.svg" ] || fail "file-type icon $icon.svg not under mimetypes/"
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

# Another prefix: the programs installed there find the help pages installed with them (and not
# those of the build tree or of /usr), the manual pages and the unit name that prefix.
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install2.log" || {
  cat "$tmp/install2.log" >&2; fail "cmake --install --prefix failed"; }
found=$(env -u TENVORA_HELP_DIR TENVORA_REGISTRY_DIR="$tmp/reg" "$prefix/bin/tenvora-reg" paths |
        sed -n 's/^help pages  *//p')
[ "$found" = "$prefix/share/tenvora/help" ] || fail "installed in $prefix, the help pages are looked for in '$found'"
gzip -dc "$prefix/share/man/man1/flockview.1.gz" | sed 's/\\-/-/g' | grep -qF ".I $prefix/share/tenvora/help" ||
  fail "the manual page does not name the help pages of $prefix"
grep -q "^ExecStart=$prefix/bin/tenvora-service " "$prefix/lib/systemd/system/tenvora-service.service" ||
  fail "the unit does not start the program of $prefix"
# Flockview opens Soloview from beside itself first (the program locator's own test covers the
# order), so both must stand in the same folder of the prefix.
if [ "$withqt" = 1 ]; then
  [ -x "$prefix/bin/soloview" ] && [ -x "$prefix/bin/flockview" ] ||
    fail "Soloview is not installed beside Flockview in $prefix/bin"
fi

# The Debian package from the same rules.
if have dpkg-deb && have dpkg-shlibdeps; then
  (cd "$build" && cpack -G DEB -B "$tmp/deb" > "$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$tmp"/deb/*.deb | head -n 1)
  [ -n "$deb" ] || fail "no package was made"
  dpkg-deb --contents "$deb" > "$tmp/contents"
  for want in ./usr/bin/flockview ./usr/share/mime/packages/tenvora.xml ./usr/share/tenvora/help/Soloview/risk.htm \
              ./usr/share/man/man1/flockview.1.gz ./usr/share/doc/tenvora-reporting/copyright \
              ./usr/share/doc/tenvora-reporting/changelog.gz ./usr/lib/systemd/system/tenvora-service.service \
              ./usr/lib/sysusers.d/tenvora-service.conf ./usr/share/metainfo/com.tenvora.tenvora_reg.metainfo.xml; do
    grep -q " $want\$" "$tmp/contents" || fail "package lacks $want"
  done
  if [ "$withqt" = 1 ]; then
    for want in ./usr/bin/soloview ./usr/share/applications/flockview.desktop \
                ./usr/share/icons/hicolor/scalable/apps/tenvora-flockview.svg \
                ./usr/share/icons/hicolor/48x48/mimetypes/application-x-tenvora-userdata.png; do
      grep -q " $want\$" "$tmp/contents" || fail "package lacks $want"
    done
  fi
  dpkg-deb --field "$deb" Depends | grep -q 'shared-mime-info' || fail "package declares no dependencies"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  dpkg-deb --field "$deb" Description | awk 'NR > 1 && (/^  / || length($0) > 80) { bad = 1 } END { exit bad }' ||
    fail "the package's description has lines that show verbatim or are too long"
  if have lintian; then
    lintian --pedantic --display-info "$deb" > "$tmp/lintian" 2>&1 || true
    cat "$tmp/lintian"
    ! grep -q '^[EW]:' "$tmp/lintian" || fail "lintian reports errors or warnings"
  fi
fi
echo "check-install: install trees, manual pages, desktop entries, metainfo, icons, unit, MIME types and package are in order"
