#!/usr/bin/env bash
# Builds the Windows edition as far as it goes (scripts/build-windows.sh: the
# 32-bit and the 64-bit build), and the Linux korvan-tool to compare
# korvan-tool.exe with, and runs the tests of each build under wine: the
# 64-bit build's under the 64-bit wine in a 64-bit prefix, the 32-bit build's
# under the 32-bit wine in a 32-bit prefix (as on 32-bit Windows), each
# prefix its own and removed afterwards. The 64-bit build's tests include the
# installer on both kinds of Windows. Installs wine64, the 32-bit wine (with
# the i386 architecture), Xvfb, xdotool and imagemagick when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The window's tests and the end-to-end script run on private Xvfb servers.
# The 32-bit wine comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture i386
fi
"$root/scripts/install-deps.sh" wine wine64 wine32:i386 xvfb xdotool imagemagick unzip file
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine32=/usr/lib/wine/wine
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# The Linux korvan-tool, whose bytes korvan-tool.exe must give for the same
# files: that target alone, in the Linux build (build/, or KORVAN_BUILD_DIR).
host=${KORVAN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_WERROR=ON
cmake --build "$host" --target korvan-tool -j"$(nproc)"

"$root/scripts/build-windows.sh" -DKORVAN_LINUX_TOOL="$host/src/tool/korvan-tool" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DKORVAN_WINE32="$wine32" \
  --x86 -DCMAKE_CROSSCOMPILING_EMULATOR="$wine32"

prefixes=()
trap 'for p in "${prefixes[@]}"; do WINEPREFIX="$p" "$server" -k 2>/dev/null || true; rm -rf "$p"; done' EXIT
# $1: the build folder; $2: the wine; $3: the prefix's kind (win64, win32).
run_tests() {
  local prefix
  prefix=$(mktemp -d)
  prefixes+=("$prefix")
  # No display is needed for these tests; the prefix is made once, up front.
  # Its server is started first and kept running (until the trap above), so
  # that each of the many short runs of korvan-tool.exe does not start one.
  (
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=$3
    "$server" -p
    env -u DISPLAY "$2" wineboot -i >/dev/null 2>&1
    cd "$1"
    env -u DISPLAY ctest --output-on-failure
  )
}
run_tests "$root/build-windows-x86" "$wine32" win32
run_tests "$root/build-windows" "$wine" win64

# The editor's window, driven as a user would on a private X server, in a
# wine prefix of its own.
"$root/scripts/e2e-windows.sh" "$root/build-windows/src/win32/korvan-editor.exe"
