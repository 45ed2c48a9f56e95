#!/usr/bin/env bash
# Runs a Windows program under wine on a private Xvfb server, in a wine
# prefix of its own, and removes both afterwards: wine makes top-level windows
# only on a display, and a prefix whose wine server started without one keeps
# its programs off any display.
#   wine-on-display.sh WINE PROGRAM [ARGUMENTS...]
. "$(dirname "$0")/../../scripts/lib.sh"
wine=$1
shift
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
prefix=$(mktemp -d)
korvan_at_exit 'rm -rf "$prefix"'
korvan_xvfb 1024x768x24
korvan_at_exit 'WINEPREFIX=$prefix "$server" -k 2>/dev/null'
export WINEPREFIX=$prefix WINEDEBUG=-all
"$wine" wineboot -i >/dev/null 2>&1
"$wine" "$@"
