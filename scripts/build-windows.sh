#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: a static, stripped Release build-windows/sicharo.exe
# that imports only system DLLs, and the test programs that run under Wine (scripts/test-windows.sh).
# The libraries without a MinGW package (libpng, GoogleTest) come from scripts/windows-deps.sh.
# Arguments: the targets to build (default: the program and every Windows test program).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(scripts/windows-deps.sh)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSICHARO_WINDOWS_DEPS="$deps" -DSICHARO_WERROR=ON \
  "${launcher[@]}" >/dev/null
targets=("$@")
((${#targets[@]})) || targets=(sicharo test_platform test_logs test_jobs test_engine test_ui test_app)
cmake --build build-windows --target "${targets[@]}"
