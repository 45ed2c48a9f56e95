#!/usr/bin/env bash
# Builds the Windows edition as far as it goes (scripts/build-windows.sh), and
# the Linux korvan-tool to compare korvan-tool.exe with, and runs the tests
# under wine, in a wine prefix of their own that is removed afterwards.
# Installs wine64, Xvfb, xdotool and imagemagick when they are missing.
. "$(dirname "$0")/lib.sh"

# The window's tests and the end-to-end script run on private Xvfb servers.
korvan_deps wine64 xvfb xdotool imagemagick unzip
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# The Linux korvan-tool, whose bytes korvan-tool.exe must give for the same
# files: that target alone, in the Linux build (build/, or KORVAN_BUILD_DIR).
host=${KORVAN_BUILD_DIR:-$root/build}
korvan_deps
cmake --preset default -S "$root" -B "$host"
cmake --build "$host" --target korvan-tool -j"$(nproc)"

"$root/scripts/build-windows.sh" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DKORVAN_LINUX_TOOL="$host/src/tool/korvan-tool"

prefix=$(mktemp -d)
korvan_at_exit 'rm -rf "$prefix"'
korvan_at_exit 'WINEPREFIX="$prefix" "$server" -k 2>/dev/null'
export WINEPREFIX=$prefix WINEDEBUG=-all
# No display is needed for these tests; the prefix is made once, up front.
# Its server is started first and kept running (until the script ends), so
# that each of the many short runs of korvan-tool.exe does not start one.
"$server" -p
env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1
cd "$root"
env -u DISPLAY ctest --preset windows -j2

# The editor's window, driven as a user would on a private X server, in a
# wine prefix of its own.
"$root/scripts/e2e-windows.sh" "$root/build-windows/src/win32/korvan-editor.exe"
