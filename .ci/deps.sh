#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, test and run; only those missing.
# Works as root or through sudo. Quiet when everything is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libmicrohttpd-dev
  libx11-dev xvfb xauth x11-utils
  openbox xdotool x11-apps imagemagick xclip
  fonts-liberation fonts-dejavu-core
  poppler-utils
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev
  lintian appstream mandoc man-db systemd librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
