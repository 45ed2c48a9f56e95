#!/usr/bin/env bash
# Runs a command on a private Xvfb server, which it starts and stops: wine
# makes top-level windows only on a display.
set -euo pipefail
display=
for n in $(seq 140 199); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "with-display.sh: no free X display" >&2; exit 1; }
Xvfb :$display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
DISPLAY=:$display "$@"
