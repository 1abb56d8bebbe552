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

work="$(mktemp -d /tmp/demo.XXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command succeeds, at most $1 tenths of a second.
wait_for() {
  local tenths="$1"
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "screenshots.sh: timed out waiting for: $*" >&2
  return 1
}

# A display of its own: Xvfb picks a free number and writes it to a file descriptor.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {displayfd}>&-
wait_for 100 grep -q '[0-9]' "$work/display"
DISPLAY=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# The demo data: a tree of small files to back up, an empty destination.
mkdir -p "$work/Fotos" "$work/Backup"
for ((d = 0; d < 40; d++)); do
  dir="$work/Fotos/Album $((2001 + d))"
  mkdir -p "$dir"
  for ((f = 0; f < files / 40; f++)); do
    echo "Bild $f" >"$dir/bild_$f.jpg"
  done
done
: >"$work/jobs.ini"

# Finds the window whose title is exactly $1 and prints its id.
window_id() {
  xdotool search --onlyvisible --name "^$1\$" | head -n 1
}

# Clicks at x y within the client area of window $1.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# A PNG of the window $1 with its title bar and frame.
shoot() {
  xdotool mousemove 0 0  # no hover highlight
  sleep 0.5
  import -frame -window "$1" "$2"
}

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
copied() {
  [ "$(find "$work/Backup" -type f 2>/dev/null | wc -l)" -ge "$1" ]
}
wait_for 600 copied $((files * 2 / 5))
sleep 0.3  # the window shows the board's state five times a second
kill -STOP "$program_pid"
shoot "$main" "$out/main-window.png"
kill -CONT "$program_pid"

# Let the run end, then end the program with "Beenden".
wait_for 1200 copied "$files"
sleep 1
click "$main" 284 125
wait_for 100 sh -c "! kill -0 $program_pid"
echo "Wrote $out/config-window.png and $out/main-window.png"
