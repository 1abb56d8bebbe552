#!/usr/bin/env bash
# Builds the Debian package from a build without tests (build-deb/) and prints its path:
#   scripts/package-deb.sh          ->  build-deb/sicharo_<version>_<architecture>.deb
# Install it with: sudo apt install ./build-deb/sicharo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-deb
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSICHARO_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" --target sicharo
rm -f "$dir"/sicharo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/sicharo_*.deb
