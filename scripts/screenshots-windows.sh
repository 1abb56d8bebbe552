#!/usr/bin/env bash
# Takes the README's screenshots of the Windows program under Wine on a private virtual display:
#   docs/screenshots/windows-config-window.png  the configuration window after one job was added
#   docs/screenshots/windows-main-window.png    the main window during a backup run
#
#   scripts/screenshots-windows.sh [BUILD_DIR]   (the program is BUILD_DIR/sicharo.exe, made by
#                                                 scripts/build-windows.sh; default: build-windows/)
#
# Needs Wine, Xvfb, openbox (the title bars), xdotool, xprop and ImageMagick's import. Wine runs in
# the private prefix of scripts/test-windows.sh (made there on first use); the demo data lives in a
# temporary directory that is removed at the end.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$repo/build-windows}")"
program="$build/sicharo.exe"
out="$repo/docs/screenshots"
files=3000  # small files in the demo source tree: a run of a few seconds under Wine

for tool in wine wineserver Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || {
    echo "screenshots-windows.sh: $tool is missing (apt-get install wine wine64 xvfb openbox xdotool x11-utils imagemagick)" >&2
    exit 1
  }
done
[ -f "$program" ] || {
  echo "screenshots-windows.sh: no program at $program (run scripts/build-windows.sh)" >&2
  exit 1
}

source "$repo/scripts/wine-env.sh"
source "$repo/scripts/virtual-display.sh"
source "$repo/scripts/screenshot-demo.sh"
wine_environment "$build"

work="$(mktemp -d /tmp/demo.XXXX)"
pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_processes "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, with a window manager for the title bars.
start_virtual_display "$work" 1024x768
pids+=("$virtual_display_pid")
export DISPLAY="$virtual_display"
start_window_manager "$work"
pids+=("$window_manager_pid")

# The prefix, its fonts (Debian's Wine does not find them) and windows that the window manager
# frames (scripts/test-windows.sh runs without one and turns that off).
wine_prefix "$work/wineboot.log"
wineserver -p >/dev/null 2>&1
timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >"$work/reg.log" 2>&1

# The demo data: a tree of small files to back up, an empty destination, no jobs yet.
make_demo_tree "$work" "$files" 30

# The same folders as Wine names them.
winpath() {
  echo "Z:$(echo "$1" | tr / '\\')"
}

# The windows' titles carry the program's name and version, as --version prints them (output to a
# file: Wine's helper processes would hold a pipe open).
(cd "$work" && timeout 120 wine "$program" --version >"$work/version.txt" 2>&1 </dev/null)
title="$(tr -d '\r' <"$work/version.txt" | head -n 1)"

cd "$work"
wine "$program" /f "$(winpath "$work/jobs.ini")" >"$work/sicharo.log" 2>&1 </dev/null &
pids+=($!)

# With no jobs yet the configuration window opens at once: add one job.
wait_for 300 window_id "$title Konfiguration"
config="$(window_id "$title Konfiguration")"
sleep 1
click "$config" 235 145  # the source field
xdotool type --delay 30 "$(winpath "$work/Fotos")\\"
click "$config" 235 190  # the destination field
xdotool type --delay 30 "$(winpath "$work/Backup")\\"
click "$config" 235 235  # the report field
xdotool type --delay 30 "$(winpath "$work/Fotos.log")"
click "$config" 432 300  # Hinzufügen
mkdir -p "$out"
shoot "$config" "$out/windows-config-window.png"
click "$config" 367 345  # Übernehmen

# Start the backup and take the main window while the bar moves; the program is held still
# (SIGSTOP) while its window is taken.
main="$(window_id "$title")"
click "$main" 114 125  # Starten
wait_for 1200 has_files "$work/Backup" $((files * 2 / 5))
sleep 0.3  # the window shows the board's state five times a second
program_pid="$(pgrep -f 'sicharo\.exe' | head -n 1)"
kill -STOP "$program_pid"
shoot "$main" "$out/windows-main-window.png"
kill -CONT "$program_pid"

# Let the run end, then end the program with "Beenden"; the job file then holds the job.
wait_for 1800 has_files "$work/Backup" "$files"
sleep 1
click "$main" 284 125
wait_for 300 sh -c "! pgrep -f 'sicharo\\.exe'"
grep -q "Fotos" "$work/jobs.ini" || { echo "screenshots-windows.sh: the job file lacks the job" >&2; exit 1; }
echo "Wrote $out/windows-config-window.png and $out/windows-main-window.png"
