#!/usr/bin/env bash
# Starts the editor on a private Xvfb server, writes a PNG of its window and
# stops both again.
#   scripts/screenshot.sh [output.png]      (default: docs/screenshot.png)
# KORVAN_EDITOR names the executable (default: build/src/ui/korvan-editor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
editor=${KORVAN_EDITOR:-$root/build/src/ui/korvan-editor}
title="Ostrel-midi Korvan Text Editor  V1.0a"

for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$editor" ] || { echo "screenshot.sh: no editor at $editor (build first)" >&2; exit 1; }

# A display number nobody uses.
display=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshot.sh: no free X display" >&2; exit 1; }

xvfb_pid=""
editor_pid=""
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  xwininfo -display "$display" -root >/dev/null 2>&1 && break
  sleep 0.1
done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$editor" >/dev/null 2>&1 &
editor_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xwininfo -display "$display" -root -tree 2>/dev/null |
           grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the editor window did not appear" >&2; exit 1; }
# Let the window paint itself completely.
sleep 1

mkdir -p "$(dirname "$out")"
import -display "$display" -window "$window" "$out"
echo "wrote $out"
