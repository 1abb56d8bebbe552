#!/usr/bin/env bash
# Checks the Windows download as a user unpacks it:
#   scripts/test-package-windows.sh [ZIP]   (default: dist/sicharo-<version>-win64.zip, made by
#                                            scripts/package-windows.sh)
# Exactly sicharo.exe, sicharow.exe and LIESMICH.txt; the program is the one built and tested in
# build-windows/, imports only system DLLs, is stripped and carries its icon, manifest and version
# information with the project's version; the windowless starter of scheduled runs is the one
# built there too, a program without a console, stripped, importing only system DLLs; LIESMICH.txt has the byte-order mark and CR LF at every line end.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
source "$repo/scripts/package-checks.sh"
version="$(project_version "$repo")"
[ -n "$version" ] || { echo "test-package-windows: no version in CMakeLists.txt" >&2; exit 1; }
zip="$(realpath "${1:-$repo/dist/sicharo-$version-win64.zip}")"
[ -f "$zip" ] || { echo "test-package-windows: no $zip (scripts/package-windows.sh)" >&2; exit 1; }

work="$(mktemp -d /tmp/sicharo-windows-package.XXXX)"
trap 'rm -rf "$work"' EXIT
entries_are() {  # entries_are NAME...: the zip holds exactly these entries, in this order
  local listed
  listed="$(python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist())' "$zip")"
  [ "$listed" = "$*" ] || { echo "entries: $listed"; return 1; }
}
has_resources() {  # has_resources EXE: icon group, manifest and version information
  local rc="$work/resources.rc"
  x86_64-w64-mingw32-windres -i "$1" -O rc -o "$rc"
  grep -q 'RT_GROUP_ICON' "$rc" || { echo "no icon"; return 1; }
  grep -q 'RT_MANIFEST' "$rc" || { echo "no manifest"; return 1; }
  grep -q 'Microsoft.Windows.Common-Controls' "$rc" || { echo "no common controls 6"; return 1; }
  grep -qF "VALUE \"ProductVersion\", \"$version\"" "$rc" || { echo "version not $version"; return 1; }
  grep -qF 'VALUE "ProductName", "Sicharo"' "$rc" || { echo "no product name"; return 1; }
}
is_stripped() {
  ! x86_64-w64-mingw32-objdump -f "$1" | grep -qE 'HAS_SYMS|HAS_DEBUG'
}
has_no_console() {  # a program of the Windows GUI subsystem
  local headers
  headers="$(x86_64-w64-mingw32-objdump -p "$1")"
  grep -qE '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers"
}
crlf_text_with_mark() {  # the byte-order mark first, every line ended by CR LF
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
if not data.startswith(b"\xef\xbb\xbf"):
    sys.exit("no byte-order mark")
lines = data[3:].split(b"\n")
if lines[-1] != b"" or any(not line.endswith(b"\r") for line in lines[:-1]):
    sys.exit("a line does not end in CR LF")
data.decode("utf-8")
PY
}

echo "=== $zip"
python3 -m zipfile -e "$zip" "$work/unpacked"
check "holds sicharo.exe, sicharow.exe and LIESMICH.txt, nothing else" \
  entries_are sicharo.exe sicharow.exe LIESMICH.txt
check "sicharo.exe is the program built in build-windows/" \
  cmp "$work/unpacked/sicharo.exe" "$repo/build-windows/sicharo.exe"
check "sicharo.exe imports only system DLLs" \
  "$repo/scripts/check-windows-imports.sh" "$work/unpacked/sicharo.exe"
check "sicharo.exe is stripped" is_stripped "$work/unpacked/sicharo.exe"
check "sicharo.exe has its icon, manifest and version $version" \
  has_resources "$work/unpacked/sicharo.exe"
check "sicharow.exe is the starter built in build-windows/" \
  cmp "$work/unpacked/sicharow.exe" "$repo/build-windows/sicharow.exe"
check "sicharow.exe imports only system DLLs" \
  "$repo/scripts/check-windows-imports.sh" "$work/unpacked/sicharow.exe"
check "sicharow.exe is stripped" is_stripped "$work/unpacked/sicharow.exe"
check "sicharow.exe has no console" has_no_console "$work/unpacked/sicharow.exe"
check "LIESMICH.txt: UTF-8 with the byte-order mark, CR LF line ends" \
  crlf_text_with_mark "$work/unpacked/LIESMICH.txt"
# The scheduled run as a user sets it up: the Task Scheduler's own window, a missed start caught
# up, and network paths instead of a logon's drive letters, in both languages.
check "LIESMICH.txt: the Task Scheduler's window and a missed start" \
  grep -q -e "verpassten Start" "$work/unpacked/LIESMICH.txt"
check "LIESMICH.txt: the same in English" \
  grep -q -e "start is missed" "$work/unpacked/LIESMICH.txt"
check "LIESMICH.txt: network paths for scheduled runs" \
  grep -q -F '\\server\freigabe\' "$work/unpacked/LIESMICH.txt"
checks_end "windows download"
