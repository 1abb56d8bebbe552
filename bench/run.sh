#!/usr/bin/env bash
# Times sicharo against `rsync -a --delete` on generated trees and checks every mirror it makes.
# sicharo flushes each destination's file system before it ends a job; the program "rsync-sync"
# is rsync followed by `sync -f` on the destination, the fair comparison for that.
#
#   bench/run.sh            default run: 100,000 files in 1,000 directories, all four scenarios
#   bench/run.sh quick      a small run for trying the script: 5,000 files in 50 directories
#   bench/run.sh memory     peak resident size of sicharo on a tree of 1,000,000 entries
#   bench/run.sh large      25 large files (2.3 GiB, one of 2 GiB): initial, then midchange
#   bench/run.sh vfat       10,000 files onto a loop-mounted vfat image, run again without
#                           changes (needs root and mkfs.vfat; skipped where vfat cannot be mounted)
#   bench/run.sh exclude    the run without changes of 100,000 files by sicharo with 20 exclusion
#                           patterns that leave nothing out ("sicharo-exclude") beside sicharo
#                           without them
#   bench/run.sh versions   the incremental run of 100,000 files by sicharo with `Versions = 1`
#                           ("sicharo-versions") beside the same run without
#   bench/run.sh preview    the preview (`sicharo /n`, "sicharo-preview") of the incremental run of
#                           100,000 files beside sicharo's run without changes
#
# Scenarios, each run by both programs from the same prepared state, in this order:
#   initial      mirror into an empty destination
#   nochange     run again, nothing to do
#   incremental  1% of the files changed in content, 1% deleted, 1% new
#   touch        10% of the files get only a new modification time
#   midchange    64 KiB changed in the middle of the largest file, same size and a new date
#   fatnochange  the vfat mode's destination mirrors the source; nothing to do. Both programs
#                start from a mirror made by `rsync -rt` (FAT keeps no owners or permissions),
#                rsync runs with `-rt --delete --modify-window=1`, and an extra run of sicharo
#                under strace must open no file below the source or the destination
#
# Environment (each overrides the mode's default):
#   BENCH_FILES, BENCH_DIRS   size of the generated tree
#   BENCH_SCENARIOS           e.g. "initial nochange"; always run in the order above
#   BENCH_ROUNDS              how often the whole sequence runs; the best time of each counts
#   BENCH_TOOLS               "sicharo rsync rsync-sync" (default), or some of them; also
#                             "sicharo-exclude": sicharo with the 20 patterns of EXCLUDE_PATTERNS
#                             "sicharo-versions": sicharo with `Versions = 1`
#                             "sicharo-preview": `sicharo /n`, which must leave its destination
#                             as it was (it is brought up to date untimed afterwards)
#   BENCH_SEED                seed of the tree and of the changes (default 1)
#   BENCH_WORK                work directory (default: a new one below /tmp, removed afterwards)
#   BENCH_KEEP=1              keep the work directory
#   BENCH_TIMEOUT             seconds before one run is killed (default 900)
#   BENCH_CONTENT_CHECK=0     skip the `diff -r` content check (the listing check always runs)
#   SICHARO_BIN               use this program instead of building build-bench/sicharo
#
# Exit status: 0 when every run mirrored correctly and every target was met, 1 when a target was
# missed, 2 when a run failed or produced a wrong mirror, 3 when sicharo could not be built or
# does not run at all.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
tool="$repo/bench/benchtool.py"
mode="${1:-full}"

case "$mode" in
  full)
    files=100000 dirs=1000 rounds=2 profile=mixed
    scenarios="initial nochange incremental touch" tools="sicharo rsync rsync-sync" memory_limit=0 ;;
  quick)
    files=5000 dirs=50 rounds=1 profile=mixed
    scenarios="initial nochange incremental touch" tools="sicharo rsync rsync-sync" memory_limit=0 ;;
  memory)
    # 990,000 files in 10,000 directories: 1,000,000 entries in the destination. The files are
    # empty: the tree's size in memory does not depend on them, and empty files are quick to make
    # and to remove.
    files=990000 dirs=10000 rounds=1 profile=empty
    scenarios="initial nochange" tools="sicharo" memory_limit=200 ;;
  large)
    files=25 dirs=2 rounds=2 profile=large
    scenarios="initial midchange" tools="sicharo rsync rsync-sync" memory_limit=0 ;;
  vfat)
    files=10000 dirs=100 rounds=2 profile=mixed
    scenarios="fatnochange" tools="sicharo rsync" memory_limit=0 ;;
  exclude)
    files=100000 dirs=1000 rounds=3 profile=mixed
    scenarios="nochange" tools="sicharo sicharo-exclude" memory_limit=0 ;;
  versions)
    files=100000 dirs=1000 rounds=2 profile=mixed
    scenarios="incremental" tools="sicharo sicharo-versions" memory_limit=0 ;;
  preview)
    files=100000 dirs=1000 rounds=2 profile=mixed
    scenarios="nochange incremental" tools="sicharo sicharo-preview" memory_limit=0 ;;
  *)
    echo "usage: $0 [full|quick|memory|large|vfat|exclude|versions|preview]" >&2
    exit 64 ;;
esac
files="${BENCH_FILES:-$files}"
dirs="${BENCH_DIRS:-$dirs}"
rounds="${BENCH_ROUNDS:-$rounds}"
scenarios="${BENCH_SCENARIOS:-$scenarios}"
tools="${BENCH_TOOLS:-$tools}"
seed="${BENCH_SEED:-1}"
timeout="${BENCH_TIMEOUT:-900}"
content_check="${BENCH_CONTENT_CHECK:-1}"
# How rsync mirrors; the warm-up's extra flags; the mirror check's tolerance of dates, seconds.
rsync_flags=(-a --delete)
warm_flags=()
modify_window=0
case "$mode" in
  large) warm_flags=(--contents) ;;  # read the large files too, so every run starts warm
  vfat) rsync_flags=(-rt --delete --modify-window=1) modify_window=2 ;;
esac

uses() { [[ " $tools " == *" $1 "* ]]; }
selected() { [[ " $scenarios " == *" $1 "* ]]; }
say() { printf '%s\n' "$*"; }
fail_setup() { say "bench: $*" >&2; exit 3; }

# --- Tools ---------------------------------------------------------------------------------------

command -v python3 >/dev/null || fail_setup "python3 is needed"
# rsync also prepares every scenario's starting state, so it is needed whichever tools are timed.
if ! command -v rsync >/dev/null; then
  say "Installing rsync"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq rsync; } ||
    fail_setup "rsync is missing and could not be installed"
fi
# rsync also makes the untimed copies that prepare a scenario's starting state.
command -v rsync >/dev/null || fail_setup "rsync is needed to prepare the trees"

sicharo="${SICHARO_BIN:-}"
if { uses sicharo || uses sicharo-versions || uses sicharo-preview; } && [ -z "$sicharo" ]; then
  say "Building sicharo (Release) in build-bench"
  if ! (cd "$repo" &&
        cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSICHARO_TESTS=OFF \
          >/dev/null &&
        ninja -C build-bench sicharo); then
    fail_setup "FAILED: sicharo does not build (see the compiler output above)"
  fi
  sicharo="$repo/build-bench/sicharo"
fi
# The program has a window even when it is hidden: without a display, Qt draws off screen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

# --- Work directory ------------------------------------------------------------------------------

own_work=0
if [ -n "${BENCH_WORK:-}" ]; then
  work="$BENCH_WORK"
  mkdir -p "$work" || fail_setup "cannot create $work"
else
  work="$(mktemp -d /tmp/sicharo-bench.XXXXXX)" || fail_setup "cannot create a work directory"
  own_work=1
fi
work="$(cd "$work" && pwd)"
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  if [ "${BENCH_KEEP:-0}" = 1 ]; then
    say "Kept $work"
  elif [ "$own_work" = 1 ]; then
    rm -rf "$work"
  else
    # A directory named by the caller: remove only what this script put there.
    rm -rf "$work/src" "$work/dst-sicharo" "$work/dst-sicharo-exclude" "$work/dst-sicharo-versions" \
      "$work/dst-sicharo-preview" "$work/dst-rsync" "$work/dst-rsync-sync" "$work/smoke" "$work/runtime"
    rm -f "$work"/fat-*.img "$work"/report-*.log "$work"/*-output.log "$work"/Error.log "$work"/jobs*.ini \
      "$work/results.jsonl" "$work/summary.txt"
  fi
}
mounted=()
# Empties a destination; a mount point stays (it cannot be removed while mounted).
clear_destination() {  # dir
  if mountpoint -q "$1" 2>/dev/null; then
    find "$1" -mindepth 1 -delete
  else
    rm -rf "$1"
  fi
}
# shellcheck disable=SC2317  # called by the EXIT trap
unmount_all() {
  local point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || umount -l "$point"; done
  mounted=()
}
trap 'unmount_all; cleanup' EXIT
trap 'exit 130' INT TERM
results="$work/results.jsonl"
: >"$results"
# Qt wants a private runtime directory; give it one so it does not warn on every run.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  [ -d "$XDG_RUNTIME_DIR" ] || mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# Writes the job file for one mirror job (INI with CR LF line ends; directories end in "/"),
# with the exclusion patterns `exclude` and the `Versions` key `versions` when given.
write_job() {  # file source destination report [exclude] [versions]
  printf '[Job_1]\r\nSource = %s\r\nDestination = %s\r\nReport = %s\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n' \
    "$2" "$3" "$4" >"$1"
  [ -z "${5:-}" ] || printf 'Exclude = %s\r\n' "$5" >>"$1"
  [ -z "${6:-}" ] || printf 'Versions = %s\r\n' "$6" >>"$1"
  return 0
}
# The versions folder that a job with `Versions = 1` keeps in its destination: no part of the
# mirror.
versions_folder=".sicharo-versionen"

# 20 patterns of every form (names at any depth, anchored, directories only, "**") that match
# none of the generated names: the tree is mirrored whole, and the run pays for the matching.
EXCLUDE_PATTERNS='*.tmp | *.bak | *.swp | *~ | Thumbs.db | desktop.ini | .DS_Store | node_modules/ | __pycache__/ | *.pyc | .git/ | .cache/ | /Downloads/ | Projekte/alt/*.iso | src/**/gen/ | build/*.o | *.part | .Trash-*/ | lost+found/ | Dokumente/**/~$*'


# Report lines that stand for a failure.
report_errors() {  # report
  grep -aE '^  (READ DIR ERROR|NEW DIR ERROR|DEL DIR ERROR|FILECOPY ERROR|DEL FILE ERROR|CANCEL) ' "$1"
}

# Counts of the report's entry kinds, on one line.
# An entry line is two blanks, the kind in a field of 15 characters, two blanks and the text.
report_counts() {  # report
  awk '{ kind = substr($0, 3, 15); sub(/ +$/, "", kind)
         if (kind ~ /^(NEW DIR|DELETE DIR|NEW FILE|MODIFIED FILE|DELETE FILE)$/) count[kind]++ }
       END { n = 0; for (k in count) { printf "%s%s %d", (n++ ? ", " : ""), k, count[k] } }' "$1"
}

# Checks that `dst` mirrors `src`: the listing (path, kind, size, mtime to the second) and,
# unless switched off, every file's content; with a third argument, that name at the top of `dst`
# (the versions folder) is left out.
verify_mirror() {  # src dst [ignored]
  local ignore=() exclude=()
  if [ -n "${3:-}" ]; then ignore=(--ignore "$3"); exclude=(-x "$3"); fi
  python3 "$tool" verify "$1" "$2" --modify-window "$modify_window" "${ignore[@]}" || return 1
  if [ "$content_check" = 1 ]; then
    local out
    out="$(diff -rq --no-dereference "${exclude[@]}" "$1" "$2" 2>&1)"
    if [ -n "$out" ]; then
      printf '%s\n' "$out" | head -20 | sed 's/^/  /'
      say "  content differs ($(printf '%s\n' "$out" | wc -l) lines of diff -rq)"
      return 1
    fi
  fi
}

# Runs one program on the scenario at hand, timed; checks its exit status and the mirror.
# On a failure the destination is put right again (untimed) so the next scenario starts from the
# same state for both programs.
failures=0
run_tool() {  # scenario tool
  local scenario="$1" name="$2" dst="$work/dst-$2" ok=1 ignored=""
  python3 "$tool" warm "$work/src" "$dst" "${warm_flags[@]}"
  sync
  if [ "$name" = sicharo ] || [ "$name" = sicharo-exclude ] || [ "$name" = sicharo-versions ]; then
    local report="$work/report-$scenario-$name.log" jobs="$work/jobs.ini" exclude="" versions=""
    [ "$name" = sicharo-exclude ] && exclude="$EXCLUDE_PATTERNS"
    if [ "$name" = sicharo-versions ]; then versions=1 ignored="$versions_folder"; fi
    rm -f "$report"
    write_job "$jobs" "$work/src/" "$dst/" "$report" "$exclude" "$versions"
    python3 "$tool" run --out "$results" --label "$scenario:$name" --timeout "$timeout" \
      --cwd "$work" --log "$work/sicharo-output.log" -- "$sicharo" /s /f "$jobs" || ok=0
    if [ ! -s "$report" ]; then
      say "  FAILED: sicharo wrote no report ($report)"
      ok=0
    else
      local counts
      counts="$(report_counts "$report")"
      say "  report: ${counts:-no actions}"
      # Without changes, and with only new dates, the contents agree: nothing is to be copied.
      if [ -n "$counts" ] && [[ " nochange touch fatnochange " == *" $scenario "* ]]; then
        say "  note: sicharo acted although no content changed"
      fi
      if report_errors "$report" >/dev/null; then
        say "  FAILED: error entries in the report:"
        report_errors "$report" | head -10 | sed 's/^/    /'
        ok=0
      fi
    fi
    if [ -s "$work/sicharo-output.log" ]; then
      say "  sicharo output:"
      head -20 "$work/sicharo-output.log" | sed 's/^/    /'
    fi
  elif [ "$name" = sicharo-preview ]; then
    # The preview writes nothing: its destination, and the absent report, stay as they were.
    local report="$work/report-$scenario-$name.log" jobs="$work/jobs-preview.ini" before after
    rm -f "$report"
    write_job "$jobs" "$work/src/" "$dst/" "$report"
    before="$(find "$dst" -printf '%P %y %s %T@ %m\n' | sort | md5sum)"
    python3 "$tool" run --out "$results" --label "$scenario:$name" --timeout "$timeout" \
      --cwd "$work" --log "$work/sicharo-output.log" -- "$sicharo" /n /f "$jobs" || ok=0
    after="$(find "$dst" -printf '%P %y %s %T@ %m\n' | sort | md5sum)"
    say "  preview: $(grep -cE '^  [A-Z][A-Z ]{14}  ' "$work/sicharo-output.log") entries;$(grep '^  Zu kopieren' "$work/sicharo-output.log" | head -1)"
    if [ "$before" != "$after" ] || [ -e "$report" ]; then
      say "  FAILED: the preview wrote into its destination or its report"
      ok=0
    fi
    # Up to date again (untimed), for the mirror check and the next scenario.
    rsync "${rsync_flags[@]}" "$work/src/" "$dst/"
  elif [ "$name" = rsync-sync ]; then
    # shellcheck disable=SC2016  # expanded by the inner shell
    python3 "$tool" run --out "$results" --label "$scenario:rsync-sync" --timeout "$timeout" \
      --cwd "$work" --log "$work/rsync-output.log" -- \
      sh -c 'd="$1"; shift; rsync "$@" && sync -f "$d"' sh "$dst/" "${rsync_flags[@]}" \
      "$work/src/" "$dst/" || ok=0
  else
    python3 "$tool" run --out "$results" --label "$scenario:rsync" --timeout "$timeout" \
      --cwd "$work" --log "$work/rsync-output.log" -- \
      rsync "${rsync_flags[@]}" "$work/src/" "$dst/" || ok=0
  fi
  if [ "$name" = sicharo ] && [ "$scenario" = fatnochange ] && ! check_no_reads; then
    ok=0
  fi
  if ! verify_mirror "$work/src" "$dst" "$ignored"; then
    say "  FAILED: the $name mirror after '$scenario' differs from the source"
    ok=0
  fi
  if [ "$ok" = 0 ]; then
    failures=$((failures + 1))
    printf '{"label": "%s:%s", "failed": true}\n' "$scenario" "$name" >>"$results"
    rsync "${rsync_flags[@]}" "$work/src/" "$dst/"
  fi
}

# --- The vfat mode: each program's destination is a FAT image mounted by the kernel -------------

if [ "$mode" = vfat ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.vfat >/dev/null; then
    say "bench: vfat mode skipped: it needs root and mkfs.vfat (dosfstools)"
    exit 0
  fi
  for name in $tools; do
    image="$work/fat-$name.img"
    mkdir -p "$work/dst-$name"
    if ! truncate -s 1G "$image" || ! mkfs.vfat -F 32 "$image" >/dev/null; then
      unmount_all
      fail_setup "mkfs.vfat failed"
    fi
    # utf8: the generated names hold umlauts.
    if ! mount -t vfat -o loop,utf8,shortname=mixed "$image" "$work/dst-$name" 2>/dev/null; then
      unmount_all
      say "bench: vfat mode skipped: this kernel cannot mount a vfat image"
      exit 0
    fi
    mounted+=("$work/dst-$name")
  done
fi

# An extra, untimed run of sicharo under strace: on a destination that mirrors the source it must
# open no file of either tree (directories it may open). Skipped without strace.
check_no_reads() {
  if ! command -v strace >/dev/null; then
    say "  (no strace: the check that no file is read is skipped)"
    return 0
  fi
  local trace="$work/strace.txt" opened
  (cd "$work" && strace -f -qq -e trace=open,openat -o "$trace" "$sicharo" /s /f "$work/jobs.ini" \
    >/dev/null 2>&1)
  # Files opened by a name relative to an open directory, or by a full path into a tree.
  opened="$(grep -v -e O_DIRECTORY -e O_PATH -e '= -1' "$trace" |
    grep -c -E -e 'openat\([0-9]+, "[^/]' -e "\"($work/src/|$work/dst-sicharo/)")"
  rm -f "$trace"
  say "  second run under strace: $opened files of the trees opened"
  [ "$opened" = 0 ] || { say "  FAILED: sicharo opened files although nothing changed"; return 1; }
}

# --- Smoke test: does `sicharo /s` mirror a tiny tree at all? -------------------------------------

if uses sicharo || uses sicharo-versions || uses sicharo-preview; then
  [ -x "$sicharo" ] || fail_setup "FAILED: no sicharo program at $sicharo"
  smoke="$work/smoke"
  mkdir -p "$smoke/src/Unterordner" "$smoke/dst"
  printf 'eins\n' >"$smoke/src/a.txt"
  printf 'zwei\n' >"$smoke/src/Unterordner/b.txt"
  write_job "$work/jobs-smoke.ini" "$smoke/src/" "$smoke/dst/" "$smoke/report.log"
  if ! python3 "$tool" run --out "$smoke/results.jsonl" --label smoke:sicharo --timeout 60 \
         --cwd "$smoke" --log "$smoke/output.log" -- "$sicharo" /s /f "$work/jobs-smoke.ini" \
         >/dev/null ||
     ! python3 "$tool" verify "$smoke/src" "$smoke/dst" >/dev/null ||
     ! diff -rq "$smoke/src" "$smoke/dst" >/dev/null; then
    say "bench: FAILED: 'sicharo /s' does not mirror a two-file tree." >&2
    say "  program output:" >&2
    head -20 "$smoke/output.log" 2>/dev/null | sed 's/^/    /' >&2
    say "  report:" >&2
    head -30 "$smoke/report.log" 2>/dev/null | sed 's/^/    /' >&2
    exit 3
  fi
  rm -rf "$smoke" "$work/jobs-smoke.ini"
fi

# --- The benchmark -------------------------------------------------------------------------------

say "sicharo benchmark, mode $mode: $files files, $dirs directories, seed $seed, rounds $rounds"
say "  scenarios: $scenarios; programs: $tools"
say "  machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -sr)," \
  "work directory $work ($(stat -f -c %T "$work"))"
say "  $(rsync --version | head -1)"
[ -n "$sicharo" ] && say "  sicharo: $sicharo (commit $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?'))"

start_all=$(date +%s)
for round in $(seq 1 "$rounds"); do
  say ""
  say "=== round $round of $rounds"
  rm -rf "$work/src"
  for name in sicharo sicharo-exclude sicharo-versions sicharo-preview rsync rsync-sync; do clear_destination "$work/dst-$name"; done
  python3 "$tool" generate "$work/src" --files "$files" --dirs "$dirs" --seed "$seed" \
    --profile "$profile" | sed 's/^/  /'
  for name in $tools; do mkdir -p "$work/dst-$name"; done
  mirrored=0
  for scenario in initial nochange incremental touch midchange fatnochange; do
    selected "$scenario" || continue
    if [ "$scenario" != initial ] && [ "$mirrored" = 0 ]; then
      say "--- preparing the destinations (untimed)"
      for name in $tools; do rsync "${rsync_flags[@]}" "$work/src/" "$work/dst-$name/"; done
    fi
    say "--- $scenario"
    case "$scenario" in
      incremental | touch | midchange)
        python3 "$tool" mutate "$work/src" "$scenario" --seed "$seed" | sed 's/^/  /' ;;
    esac
    for name in $tools; do run_tool "$scenario" "$name"; done
    mirrored=1
  done
done

say ""
say "=== results (best of $rounds round(s); ratio = sicharo / rsync, ratio+sync = sicharo / rsync-sync)"
summary_args=()
[ "$memory_limit" != 0 ] && summary_args+=(--memory-limit-mb "$memory_limit")
python3 "$tool" summary "$results" "${summary_args[@]}" | tee "$work/summary.txt"
summary_status=${PIPESTATUS[0]}
say "total time $(($(date +%s) - start_all)) s"
mkdir -p "$repo/bench/out"
stamp="$(date +%Y%m%d-%H%M%S)"
cp "$work/summary.txt" "$repo/bench/out/summary-$mode-$stamp.txt"
cp "$results" "$repo/bench/out/results-$mode-$stamp.jsonl"
rm -f "$work/summary.txt"

if [ "$failures" != 0 ]; then
  say "bench: $failures run(s) FAILED (wrong mirror, error entries or bad exit status)"
  exit 2
fi
exit "$summary_status"
