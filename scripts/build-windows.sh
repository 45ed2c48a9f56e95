#!/usr/bin/env bash
# Cross-builds the Windows edition with mingw-w64 into build-windows/:
# korvan-editor.exe and korvan-tool.exe (statically linked, no DLL beside
# them), the GoogleTest programs of the modules they share with Linux and of
# the Windows-only ones, and the two packages: korvan-editor-<release>-setup.exe
# (NSIS) and korvan-editor-<release>-portable.zip. Installs the cross compiler,
# googletest's sources, makensis and zip when they are missing. Extra
# arguments go to cmake's configure step (the preset "windows").
. "$(dirname "$0")/lib.sh"

korvan_deps g++-mingw-w64-x86-64-posix googletest nsis zip

cmake --preset windows -S "$root" "$@"
cmake --build "$root/build-windows" -j"$(nproc)"
