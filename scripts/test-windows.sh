#!/usr/bin/env bash
# Builds the Windows edition as far as it goes (scripts/build-windows.sh: the
# 32-bit and the 64-bit build), and the Linux korvan-tool to compare
# korvan-tool.exe with, and runs the tests of each build under wine: the
# 32-bit build's under the 32-bit wine in a 32-bit prefix (as on 32-bit
# Windows), the 64-bit build's under wine64 in a 64-bit prefix, each prefix
# its own and removed afterwards. The 64-bit build's tests include the
# installer on both kinds of Windows. Installs wine64, the 32-bit wine (with
# Debian's i386 architecture), Xvfb, xdotool and imagemagick when they are
# missing.
. "$(dirname "$0")/lib.sh"

# The window's tests and the end-to-end script run on private Xvfb servers.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture i386
fi
korvan_deps wine64 wine32:i386 xvfb xdotool imagemagick unzip file
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine32=/usr/lib/wine/wine
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# The Linux korvan-tool, whose bytes korvan-tool.exe must give for the same
# files: that target alone, in the Linux build (build/, or KORVAN_BUILD_DIR).
host=${KORVAN_BUILD_DIR:-$root/build}
korvan_deps
cmake --preset default -S "$root" -B "$host"
cmake --build "$host" --target korvan-tool -j"$(nproc)"

"$root/scripts/build-windows.sh" -DKORVAN_LINUX_TOOL="$host/src/tool/korvan-tool" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DKORVAN_WINE32="$wine32" \
  --x86 -DCMAKE_CROSSCOMPILING_EMULATOR="$wine32"

# $1: the test preset; $2: the wine; $3: the prefix's kind (win32, win64).
run_tests() {
  local prefix
  prefix=$(mktemp -d)
  korvan_at_exit "rm -rf '$prefix'"
  korvan_at_exit "WINEPREFIX='$prefix' '$server' -k 2>/dev/null"
  # No display is needed for these tests; the prefix is made once, up front.
  # Its server is started first and kept running (until the script ends), so
  # that each of the many short runs of korvan-tool.exe does not start one.
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$3
    "$server" -p
    env -u DISPLAY "$2" wineboot -i >/dev/null 2>&1
    cd "$root"
    env -u DISPLAY ctest --preset "$1" -j2
  )
}
run_tests windows-x86 "$wine32" win32
run_tests windows "$wine" win64

# The editor's window, driven as a user would on a private X server, in a
# wine prefix of its own.
"$root/scripts/e2e-windows.sh" "$root/build-windows/src/win32/korvan-editor.exe"
