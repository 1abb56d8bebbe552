#!/usr/bin/env bash
# Makes the Windows download, dist/sicharo-<version>-win64.zip, with exactly three files:
#   - sicharo.exe, built now by scripts/build-windows.sh (static and stripped); the packaging
#     fails when it imports any DLL but the system's own (scripts/check-windows-imports.sh);
#   - sicharow.exe, the windowless starter that a scheduled task runs, built and checked alike;
#   - LIESMICH.txt, res/LIESMICH.txt with CR LF line ends and the UTF-8 byte-order mark, so that
#     Notepad shows its umlauts on any Windows, whatever the system's code page.
# The version is the project's, as CMake has it. The zip is written by python3's zipfile module,
# which the build needs anyway.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh sicharo
program=build-windows/sicharo.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
[ -n "$version" ] || { echo "package-windows: no project version in build-windows/" >&2; exit 1; }
scripts/check-windows-imports.sh "$program"
scripts/check-windows-imports.sh build-windows/sicharow.exe

zip="dist/sicharo-$version-win64.zip"
stage="dist/sicharo-$version-win64"
rm -rf "$stage" "$zip"
mkdir -p "$stage"
cp "$program" "$stage/sicharo.exe"
cp build-windows/sicharow.exe "$stage/sicharow.exe"
{ printf '\xef\xbb\xbf'; sed 's/\r*$/\r/' res/LIESMICH.txt; } >"$stage/LIESMICH.txt"
python3 -m zipfile -c "$zip" "$stage/sicharo.exe" "$stage/sicharow.exe" "$stage/LIESMICH.txt"
rm -rf "$stage"
echo "package-windows: $zip"
