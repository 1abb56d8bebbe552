#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the given arguments. The program
# starts in the caller's folder, so a relative path (such as the job file of "/f jobs.ini") means
# what it says there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSICHARO_TESTS=OFF \
  >/dev/null
cmake --build "$root/build" --target sicharo
exec "$root/build/sicharo" "$@"
