#!/usr/bin/env bash
# Runs the Windows test programs of build-windows/ (scripts/build-windows.sh) under Wine, each
# program whole in one Wine process, and fails when any of them fails.
#
# Wine is made quiet and repeatable here: a private prefix and home inside build-windows/ (made
# once, about 700 MB), the fonts copied into the prefix (Debian's Wine does not find them),
# LC_ALL=C.UTF-8 (Wine takes the ANSI code page from the locale: Windows-1252 then, and names with
# umlauts work), no debug chatter, no menu builder, every program's output sent to files (Wine's
# helper processes would hold a pipe open until the wineserver ends) and one wineserver kept alive
# for the whole run. Time limits are generous: Wine is slow on a busy machine.
# The programs that show windows (test_ui) run on a private virtual display (Xvfb, started for
# them and stopped at the end); all others run with no display at all, as a scheduled task might.
# Arguments: test programs to run (default: every tests/test_*.exe); GoogleTest flags may follow
# after "--".
set -uo pipefail
cd "$(dirname "$0")/.."
build="$PWD/build-windows"
programs=()
while (($#)) && [ "$1" != "--" ]; do
  programs+=("$(realpath "$1")")
  shift
done
[ "${1:-}" = "--" ] && shift
if ((${#programs[@]} == 0)); then
  for program in "$build"/tests/test_*.exe; do
    [ -f "$program" ] && programs+=("$program")
  done
fi
if ((${#programs[@]} == 0)); then
  echo "test-windows: no test programs in $build/tests (run scripts/build-windows.sh)" >&2
  exit 1
fi

source scripts/wine-env.sh
source scripts/virtual-display.sh
wine_environment "$build"
unset DISPLAY
output="$build/test-output"
rm -rf "$output"
mkdir -p "$output"

[ -f "$WINEPREFIX/system.reg" ] || echo "test-windows: making the Wine prefix"
wine_prefix "$output/wineboot.log"

wineserver -p >/dev/null 2>&1
xvfb_pid=""
stop() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap stop EXIT

# Programs with and without a display run in separate Wine sessions: the session's desktop
# process keeps the display (or none) of the program that started it.
current_session=none
session() {
  [ "$1" = "$current_session" ] && return 0
  wineserver -k >/dev/null 2>&1
  timeout 60 wineserver -w
  wineserver -p >/dev/null 2>&1
  current_session=$1
}

# Starts the virtual display once (scripts/virtual-display.sh).
display=""
start_display() {
  [ -n "$display" ] && return 0
  local started=0
  start_virtual_display "$output" 1280x1024 || started=$?
  xvfb_pid=$virtual_display_pid  # stopped at the end, also when it did not come up
  [ "$started" -eq 0 ] || return 1
  display=$virtual_display
  # No window manager runs there: Wine's windows are its own (unmanaged), or Wine would wait two
  # seconds for a manager at every window that goes.
  DISPLAY="$display" timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    >"$output/wine-reg.log" 2>&1
}

status=0
passed=0
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  log="$output/$name.log"
  echo "=== windows $name"
  # The tests make their files below the current directory, which Wine sees as a Z: path.
  work="$output/$name.work"
  mkdir -p "$work"
  case "$name" in
    test_ui)
      if session display && start_display; then
        (cd "$work" && DISPLAY="$display" timeout 900 wine "$program" --gtest_color=no "$@" \
          >"$log" 2>&1 </dev/null)
        code=$?
      else
        code=1
      fi
      ;;
    *)
      session none
      (cd "$work" && timeout 900 wine "$program" --gtest_color=no "$@" >"$log" 2>&1 </dev/null)
      code=$?
      ;;
  esac
  # A program that crashed may still come back with 0 under Wine: only GoogleTest's own closing
  # line counts as a pass.
  if [ $code -eq 0 ] && { ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$log" ||
                          grep -qE '^\[  FAILED  \]' "$log"; }; then
    code=1
  fi
  grep -E '^\[  (PASSED|SKIPPED) ' "$log" | sed 's/^/  /'
  if [ $code -ne 0 ]; then
    echo "=== windows $name FAILED (exit code $code, output in $log)"
    tail -n 40 "$log"
    failed=$((failed + 1))
    status=1
  else
    passed=$((passed + 1))
  fi
done
echo "windows: $passed passed, $failed failed"
exit $status
