#!/usr/bin/env bash
# Installs what is missing, checks that includes only look down the layers (scripts/check-layers.py
# and its test), then builds with warnings as errors and runs every test three times: a plain
# build, one under AddressSanitizer + UBSan and one under ThreadSanitizer; then builds the Debian
# package and checks it installed (scripts/package-deb.sh, scripts/test-package.sh); last the
# Windows program, cross-built (scripts/build-windows.sh), tested under Wine
# (scripts/test-windows.sh) and packed into its download (scripts/package-windows.sh, checked by
# scripts/test-package-windows.sh). Fails when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
status=0
echo "=== layers"
# Includes only look down the layers; the check's own test shows it failing on a bad include.
scripts/check-layers.py || status=1
scripts/check-layers-test.sh || status=1
for variant in plain address thread; do
  dir="build-test-$variant"
  sanitize=""
  [ "$variant" = plain ] || sanitize="$variant"
  echo "=== $variant build"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DSICHARO_SANITIZE="$sanitize" -DSICHARO_WERROR=ON >/dev/null ||
     ! cmake --build "$dir"; then
    echo "=== $variant build FAILED"
    status=1
    continue
  fi
  if ! ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300; then
    echo "=== $variant tests FAILED"
    status=1
  fi
done
echo "=== package"
if ! scripts/package-deb.sh || ! scripts/test-package.sh; then
  echo "=== package FAILED"
  status=1
fi
echo "=== windows build"
if ! scripts/build-windows.sh; then
  echo "=== windows build FAILED"
  status=1
else
  if ! scripts/test-windows.sh; then
    echo "=== windows tests FAILED"
    status=1
  fi
  echo "=== windows download"
  if ! scripts/package-windows.sh || ! scripts/test-package-windows.sh; then
    echo "=== windows download FAILED"
    status=1
  fi
fi
exit $status
