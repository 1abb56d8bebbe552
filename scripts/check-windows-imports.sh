#!/usr/bin/env bash
# Checks that a Windows program imports only DLLs that every Windows from 7 on has:
#   scripts/check-windows-imports.sh PROGRAM.exe
# Lists the DLLs it imports; fails, naming them, when any is not in the list below (a DLL of the
# C++ runtime, winpthreads, zlib or libpng means a part was linked dynamically; the api-ms-win-crt
# DLLs of the universal C runtime are missing on a Windows 7 without its updates).
set -euo pipefail
program="${1:?usage: check-windows-imports.sh PROGRAM.exe}"
# The system's own DLLs, in lower case: the kernel and the classic C runtime, windows, drawing,
# controls and common dialogs, drawing with alpha (msimg32), the shell, COM, the registry and
# security, and visual styles.
allowed=" kernel32.dll ntdll.dll msvcrt.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll
          msimg32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll advapi32.dll uxtheme.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
          tr 'A-Z' 'a-z' | tr -d '\r')
[ -n "$imports" ] || { echo "check-windows-imports: no imports found in $program" >&2; exit 1; }
allowed=" $(echo $allowed) "  # one space between the names and at both ends
status=0
for dll in $imports; do
  if [[ "$allowed" != *" $dll "* ]]; then
    echo "check-windows-imports: $program imports $dll, which is not a system DLL" >&2
    status=1
  fi
done
echo "$(basename "$program") imports:" $imports
exit $status
