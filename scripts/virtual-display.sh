# Sourced by the scripts that show windows on a private virtual display (scripts/test-windows.sh,
# scripts/screenshots.sh, scripts/screenshots-windows.sh).

# wait_for TENTHS COMMAND...: waits until the command succeeds, at most TENTHS tenths of a second.
wait_for() {
  local tenths="$1" i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): timed out waiting for: $*" >&2
  return 1
}

# start_virtual_display LOG_DIR WIDTHxHEIGHT: starts Xvfb on a display number that Xvfb picks
# itself (-displayfd), so that it never takes one another program uses. Sets virtual_display
# (":N") and virtual_display_pid; DISPLAY is left to the caller. Xvfb's output goes to
# LOG_DIR/xvfb.log.
start_virtual_display() {
  local number="$1/xvfb.display"
  : >"$number"
  Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp 3>"$number" >"$1/xvfb.log" 2>&1 &
  virtual_display_pid=$!
  if ! wait_for 100 test -s "$number"; then
    echo "$(basename "$0"): the virtual display did not start (see $1/xvfb.log)" >&2
    return 1
  fi
  virtual_display=":$(tr -d '[:space:]' <"$number")"
}

# start_window_manager LOG_DIR: openbox on $DISPLAY, for title bars and frames; waits until it
# manages the screen. Sets window_manager_pid.
start_window_manager() {
  openbox >"$1/openbox.log" 2>&1 &
  window_manager_pid=$!
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# stop_processes PID...: ends the processes, the last started first; a stopped one is woken so
# that it can end.
stop_processes() {
  local i pids=("$@")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
