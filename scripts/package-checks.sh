# Sourced by the scripts that check what users install (scripts/test-package.sh,
# scripts/test-package-windows.sh). They set `work` (a scratch directory) before calling check.

# project_version REPO: the version as the project() line of REPO/CMakeLists.txt sets it.
project_version() {
  sed -n 's/^project(sicharo VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt"
}

failures=0
# check DESCRIPTION COMMAND...: runs the command, counts and names a failure with its output.
check() {
  local what="$1"
  shift
  if "$@" >"$work/check.out" 2>&1; then
    echo "  ok    $what"
  else
    echo "  FAIL  $what"
    sed 's/^/        /' "$work/check.out"
    failures=$((failures + 1))
  fi
}

# checks_end NAME: the summary line; exits 1 when any check failed.
checks_end() {
  if ((failures)); then
    echo "=== $1: $failures check(s) FAILED"
    exit 1
  fi
  echo "=== $1: all checks passed"
}
