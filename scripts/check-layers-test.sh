#!/usr/bin/env bash
# Tests scripts/check-layers.py on scratch trees: a tree whose includes only look down passes, and
# each deliberate upward include makes it fail and name the file, the line and the include.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-layers.py"
work="$(mktemp -d /tmp/sicharo-layers.XXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

# A small tree like the program's: every layer includes its own layer and the ones below it.
make_good_tree() {
  local root="$1"
  rm -rf "$root"
  mkdir -p "$root"/{platform,logs,jobs,engine/sub,gui/qt,ui,app,tests/engine,bench,res}
  printf '#pragma once\n#include <string>\n#include "sicharo_version.h"\n' >"$root/platform/path.h"
  printf '#include "platform/path.h"\n#include "res/embedded.h"\n' >"$root/platform/volume.cpp"
  printf '#pragma once\n#include "platform/path.h"\n' >"$root/logs/report_log.h"
  printf '#include "logs/report_log.h"\n' >"$root/logs/report_log.cpp"
  printf '#pragma once\n#include "logs/report_log.h"\n#include "platform/path.h"\n' >"$root/jobs/job.h"
  printf '#pragma once\n#include "jobs/job.h"\n' >"$root/engine/job_runner.h"
  printf '#include "engine/job_runner.h"\n#include "job_runner.h"\n' >"$root/engine/job_runner.cpp"
  printf '#include "../job_runner.h"\n' >"$root/engine/sub/helper.cpp"
  printf '#pragma once\n#include "platform/path.h"\n' >"$root/gui/gui.h"
  printf '#include "gui/gui.h"\n#include "platform/path.h"\n' >"$root/gui/qt/windows_qt.cpp"
  printf '#pragma once\n#include "engine/job_runner.h"\n#include "gui/gui.h"\n' >"$root/ui/main_window.h"
  printf '#pragma once\n' >"$root/app/run_state.h"
  printf '#include "app/run_state.h"\n#include "ui/main_window.h"\n' >"$root/app/program.cpp"
  # Tests, benchmarks and resources are not checked: they may include any layer.
  printf '#include "app/run_state.h"\n' >"$root/tests/engine/job_runner_test.cpp"
  printf '#include "app/run_state.h"\n' >"$root/bench/bench.cpp"
  printf '#include "app/run_state.h"\n' >"$root/res/embedded.h"
}

expect() {  # expect WHAT WANTED-EXIT-CODE TEXT-IN-OUTPUT: runs the check on $work/tree
  local what="$1" wanted="$2" text="$3" output code
  output="$("$check" "$work/tree" 2>&1)"
  code=$?
  if [ "$code" -ne "$wanted" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "  FAIL  $what: exit $code (wanted $wanted), output:"
    sed 's/^/        /' <<<"$output"
    [ -n "$text" ] && echo "        (wanted a line with: $text)"
    failures=$((failures + 1))
  else
    echo "  ok    $what"
  fi
}

make_good_tree "$work/tree"
expect "a tree whose includes look down passes" 0 ""
[ -z "$("$check" "$work/tree" 2>&1)" ] || { echo "  FAIL  a passing check prints nothing"; failures=$((failures + 1)); }

# Each case: the file, the include line added to it, and what the report must say.
while IFS='|' read -r file include wanted; do
  make_good_tree "$work/tree"
  printf '%s\n' "$include" >>"$work/tree/$file"
  line="$(wc -l <"$work/tree/$file")"
  expect "$file: $include" 1 "$file:$line: $wanted"
done <<'CASES'
logs/report_log.h|#include "jobs/job.h"|includes "jobs/job.h": jobs is above logs
engine/job_runner.cpp|#include "app/run_state.h"|includes "app/run_state.h": app is above engine
platform/path.h|#include "ui/main_window.h"|includes "ui/main_window.h": ui is above platform
ui/main_window.h|#  include "app/run_state.h"  // spaced|includes "app/run_state.h": app is above ui
engine/sub/helper.cpp|#include "../../ui/main_window.h"|includes "../../ui/main_window.h": ui is above engine
jobs/job.h|#include "tests/test_support.h"|includes "tests/test_support.h": test code in jobs/
engine/job_runner.h|#include "gui/gui.h"|includes "gui/gui.h": gui is above engine
gui/qt/windows_qt.cpp|#include "ui/main_window.h"|includes "ui/main_window.h": ui is above gui
gui/gui.h|#include "engine/job_runner.h"|includes "engine/job_runner.h": gui sees only platform
gui/qt/windows_qt.cpp|#include "../../jobs/job.h"|includes "../../jobs/job.h": gui sees only platform
CASES

# Two upward includes: both named, and the count.
make_good_tree "$work/tree"
printf '#include "ui/main_window.h"\n' >>"$work/tree/logs/report_log.cpp"
printf '#include "app/run_state.h"\n' >>"$work/tree/engine/job_runner.h"
expect "two upward includes are both counted" 1 "2 include(s) run upward"

# A folder that is no source tree is an error of its own, not a pass.
mkdir -p "$work/empty"
if "$check" "$work/empty" >/dev/null 2>&1 || [ $? -ne 2 ]; then
  echo "  FAIL  a folder without the layer folders ends with exit code 2"
  failures=$((failures + 1))
else
  echo "  ok    a folder without the layer folders ends with exit code 2"
fi

[ "$failures" -eq 0 ] || { echo "check-layers-test: $failures failure(s)"; exit 1; }
echo "check-layers-test: all passed"
