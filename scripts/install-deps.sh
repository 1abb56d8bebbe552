#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libpng-dev zlib1g-dev googletest
          libgtest-dev libgmock-dev util-linux qt6-translations-l10n dpkg-dev
          desktop-file-utils man-db file dosfstools fusefat btrfs-progs)
# The desktop notice's tests run a private session bus.
packages+=(dbus-daemon)
# The Windows program: MinGW-w64 with posix threads, its zlib, and Wine with fonts to test it
# (libpng and GoogleTest are cross-built from Debian sources by scripts/windows-deps.sh).
packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine xvfb xauth)
# python3 makes the Windows program's icon file at build time and the zip of its download.
packages+=(python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
