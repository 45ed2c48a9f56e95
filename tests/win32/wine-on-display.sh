#!/usr/bin/env bash
# Runs a Windows program under wine on a private Xvfb server, in a wine
# prefix of its own, and removes both afterwards: wine makes top-level windows
# only on a display, and a prefix whose wine server started without one keeps
# its programs off any display.
#   wine-on-display.sh WINE PROGRAM [ARGUMENTS...]
set -euo pipefail
wine=$1
shift
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
display=
for n in $(seq 140 199); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "wine-on-display.sh: no free X display" >&2; exit 1; }
prefix=$(mktemp -d)
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'WINEPREFIX=$prefix "$server" -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$prefix"' EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display WINEPREFIX=$prefix WINEDEBUG=-all
"$wine" wineboot -i >/dev/null 2>&1
"$wine" "$@"
