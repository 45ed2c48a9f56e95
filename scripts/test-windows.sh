#!/usr/bin/env bash
# Builds the Windows edition as far as it goes (scripts/build-windows.sh) and
# runs its tests under wine, in a wine prefix of their own that is removed
# afterwards. Installs wine64 when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" wine64
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

"$root/scripts/build-windows.sh" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"

prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" "$server" -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all
# No display is needed for these tests; the prefix is made once, up front.
env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1
cd "$root/build-windows"
env -u DISPLAY ctest --output-on-failure
