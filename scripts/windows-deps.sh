#!/usr/bin/env bash
# Cross-builds the libraries the Windows program needs and Debian has no MinGW package of, into a
# cache outside the source tree (made once, reused by every later build):
#   - libpng, static, from the Debian source package, fetched with apt through a private apt
#     directory that adds deb-src entries for the system's own Debian sources (the system's apt
#     configuration is left untouched);
#   - GoogleTest and GoogleMock, static, from the googletest package's sources in /usr/src.
# Prints the cache directory (its include/ and lib/ are what the toolchain file looks at).
# Environment: SICHARO_WINDOWS_DEPS overrides the cache directory.
set -euo pipefail
cache=${SICHARO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/sicharo/windows-deps}
mkdir -p "$cache/include" "$cache/lib"
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
log="$cache/build.log"

build_libpng() {
  [ -f "$cache/lib/libpng.a" ] && return 0
  echo "windows-deps: building libpng from the Debian sources" >&2
  local apt="$cache/apt" work="$cache/libpng-src"
  rm -rf "$apt" "$work"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial" "$work"
  # The system's Debian entries, as source entries: one-line lists and deb822 files alike.
  local found=0 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    if grep -E '^deb [^#]*debian' "$file" | sed 's/^deb /deb-src /' >"$apt/sources.list.d/src-$found.list" &&
       [ -s "$apt/sources.list.d/src-$found.list" ]; then
      found=$((found + 1))
    fi
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$file" >"$apt/sources.list.d/src-$found.sources"
    [ -s "$apt/sources.list.d/src-$found.sources" ] && found=$((found + 1))
  done
  if [ "$found" -eq 0 ]; then
    echo "windows-deps: no Debian entry in the system's apt sources" >&2
    return 1
  fi
  local options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt"
                 -o "Dir::Cache::archives=$apt/archives" -o "APT::Sandbox::User=root")
  apt-get "${options[@]}" -qq update >>"$log" 2>&1 || return 1
  # The newest version first; a mirror that lists a version but cannot serve it is passed over.
  local version fetched=0
  for version in $(apt-cache "${options[@]}" showsrc libpng1.6 2>>"$log" |
                   sed -n 's/^Version: //p' | sort -r -V -u); do
    if (cd "$work" && apt-get "${options[@]}" -qq source --download-only "libpng1.6=$version" \
          >>"$log" 2>&1); then
      fetched=1
      break
    fi
    rm -f "$work"/*
  done
  [ "$fetched" -eq 1 ] || return 1
  (cd "$work" && dpkg-source -x libpng1.6_*.dsc src >>"$log" 2>&1) || return 1
  local src="$work/src" objects=() name
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h" || return 1
  for name in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset \
              pngtrans pngwio pngwrite pngwtran pngwutil; do
    "$cc" -O2 -DPNG_ARM_NEON_OPT=0 -I"$src" -c "$src/$name.c" -o "$work/$name.o" || return 1
    objects+=("$work/$name.o")
  done
  rm -f "$cache/lib/libpng.a.tmp"
  "$ar" rcs "$cache/lib/libpng.a.tmp" "${objects[@]}" || return 1
  cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$cache/include/" || return 1
  mv "$cache/lib/libpng.a.tmp" "$cache/lib/libpng.a"
  rm -rf "$work" "$apt"
}

build_googletest() {
  [ -f "$cache/lib/libgtest.a" ] && [ -f "$cache/lib/libgmock.a" ] && return 0
  echo "windows-deps: building GoogleTest from /usr/src/googletest" >&2
  local dir="$cache/googletest-build"
  rm -rf "$dir"
  cmake -S /usr/src/googletest -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$cache" \
    -Dgtest_disable_pthreads=OFF -DBUILD_SHARED_LIBS=OFF >>"$log" 2>&1 || return 1
  cmake --build "$dir" >>"$log" 2>&1 || return 1
  cmake --install "$dir" >>"$log" 2>&1 || return 1
  rm -rf "$dir"
}

if ! build_libpng || ! build_googletest; then
  echo "windows-deps: failed, see $log" >&2
  exit 1
fi
echo "$cache"
