# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads), fully static.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SICHARO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SICHARO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SICHARO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SICHARO_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SICHARO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only system DLLs at run time: the C++ runtime, winpthreads and zlib are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The libraries cross-built by scripts/windows-deps.sh (libpng, GoogleTest) live in a cache of
# their own; its prefix is searched like the MinGW root.
if(DEFINED ENV{SICHARO_WINDOWS_DEPS})
  set(SICHARO_WINDOWS_DEPS $ENV{SICHARO_WINDOWS_DEPS})
endif()
if(SICHARO_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${SICHARO_WINDOWS_DEPS})
  # A static zlib, not the import library of its DLL.
  set(ZLIB_USE_STATIC_LIBS ON)
  set(ZLIB_LIBRARY /usr/${SICHARO_MINGW}/lib/libz.a CACHE FILEPATH "")
  set(PNG_LIBRARY ${SICHARO_WINDOWS_DEPS}/lib/libpng.a CACHE FILEPATH "")
  set(PNG_PNG_INCLUDE_DIR ${SICHARO_WINDOWS_DEPS}/include CACHE PATH "")
endif()
