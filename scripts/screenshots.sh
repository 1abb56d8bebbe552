#!/usr/bin/env bash
# Takes the README's screenshots on a private virtual display:
#   docs/screenshots/config-window.png  the configuration window after one job has been added
#   docs/screenshots/main-window.png    the main window during a backup run
#
#   scripts/screenshots.sh [BUILD_DIR]     (the program is BUILD_DIR/sicharo; default: build/)
#
# Needs Xvfb, openbox (for the title bars), xdotool, xprop and ImageMagick's import. Everything
# else happens in a temporary directory that is removed at the end.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath -m "${1:-$repo/build}/sicharo")"
out="$repo/docs/screenshots"
files=20000  # small files in the demo source tree: a run of a few seconds

for tool in Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || {
    echo "screenshots.sh: $tool is missing (apt-get install xvfb openbox xdotool x11-utils imagemagick)" >&2
    exit 1
  }
done
[ -x "$program" ] || { echo "screenshots.sh: no program at $program (build it first)" >&2; exit 1; }

source "$repo/scripts/virtual-display.sh"
source "$repo/scripts/screenshot-demo.sh"

work="$(mktemp -d /tmp/demo.XXXX)"
pids=()
cleanup() {
  stop_processes "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, with a window manager for the title bars.
start_virtual_display "$work" 1024x768
pids+=("$virtual_display_pid")
export DISPLAY="$virtual_display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_window_manager "$work"
pids+=("$window_manager_pid")

make_demo_tree "$work" "$files" 40

cd "$work"
"$program" /f "$work/jobs.ini" >"$work/sicharo.log" 2>&1 &
pids+=($!)

# The windows' titles carry the program's name and version, as --version prints them.
title="$("$program" --version)"

# With no jobs yet the configuration window opens at once: add one job.
wait_for 100 window_id "$title Konfiguration"
config="$(window_id "$title Konfiguration")"
sleep 0.5
click "$config" 235 145  # the source field
xdotool type --delay 20 "$work/Fotos/"
click "$config" 235 190  # the destination field
xdotool type --delay 20 "$work/Backup/"
click "$config" 235 235  # the report field
xdotool type --delay 20 "$work/Fotos.log"
click "$config" 432 300  # Hinzufügen
mkdir -p "$out"
shoot "$config" "$out/config-window.png"
click "$config" 367 345  # Übernehmen

# Start the backup and take the main window while the bar moves. The run is quicker than a
# screenshot: the program is held still (SIGSTOP) while its window is taken.
main="$(window_id "$title")"
program_pid="${pids[-1]}"
click "$main" 114 125  # Starten
wait_for 600 has_files "$work/Backup" $((files * 2 / 5))
sleep 0.3  # the window shows the board's state five times a second
kill -STOP "$program_pid"
shoot "$main" "$out/main-window.png"
kill -CONT "$program_pid"

# Let the run end, then end the program with "Beenden".
wait_for 1200 has_files "$work/Backup" "$files"
sleep 1
click "$main" 284 125
wait_for 100 sh -c "! kill -0 $program_pid"
echo "Wrote $out/config-window.png and $out/main-window.png"
