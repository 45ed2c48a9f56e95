#!/usr/bin/env bash
# Cross-builds the Windows edition with mingw-w64, for 32-bit Windows into
# build-windows-x86/ (the preset "windows-x86") and for 64-bit Windows into
# build-windows/ (the preset "windows"): in each korvan-editor.exe and
# korvan-tool.exe (statically linked, no DLL beside them), the GoogleTest
# programs of the modules they share with Linux and of the Windows-only ones,
# and the portable zip of that build (korvan-editor-<release>-portable-x86.zip,
# -x64.zip); the 64-bit build also makes korvan-editor-<release>-setup.exe
# (NSIS), which carries both and installs the one that fits the machine.
# Installs the cross compilers, googletest's sources, makensis, zip and
# python3 (which reads the programs' version resources in their test) when
# they are missing.
#   build-windows.sh [ARGS...] [--x86 ARGS32...]
# ARGS go to the configure step of both builds, ARGS32 (after --x86) to the
# 32-bit build's alone, after ARGS (so a -D there wins for that build).
. "$(dirname "$0")/lib.sh"

korvan_deps g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest nsis zip python3

both=() x86=()
while [ $# -gt 0 ]; do
  if [ "$1" = --x86 ]; then
    shift
    x86=("$@")
    break
  fi
  both+=("$1")
  shift
done

cmake --preset windows-x86 -S "$root" "${both[@]}" "${x86[@]}"
cmake --build "$root/build-windows-x86" -j"$(nproc)"
cmake --preset windows -S "$root" "${both[@]}"
cmake --build "$root/build-windows" -j"$(nproc)"
