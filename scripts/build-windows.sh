#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with mingw-w64 into build-windows/: so far
# the modules that know no toolkit (lines, telegram, prompts, send, the port
# component, the window's layout table), the Windows MIDI back end over winmm,
# and the GoogleTest programs of those modules and of that back end (the same
# ones the Linux build runs). Installs the cross compiler and googletest's
# sources when they are missing. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix googletest

cmake -S "$root" -B "$root/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKORVAN_WERROR=ON "$@"
cmake --build "$root/build-windows" -j"$(nproc)"
