#!/usr/bin/env bash
# Starts the editor on a private Xvfb server, writes a PNG of its window and
# stops everything again. A private JACK server with its dummy driver and a
# receiving client (jack_midi_dump) give the editor one MIDI output port, so
# start-up shows no "No MIDI devices detected." box in front of the window.
#   scripts/screenshot.sh [output.png]      (default: docs/screenshot.png)
# KORVAN_EDITOR names the executable (default: build/src/ui/korvan-editor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
editor=${KORVAN_EDITOR:-$root/build/src/ui/korvan-editor}
# The window is found by its title, whatever release it names.
title="Ostrel-midi Korvan Text Editor  V"

for tool in Xvfb xwininfo import jackd jack_wait jack_lsp jack_midi_dump; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$editor" ] || { echo "screenshot.sh: no editor at $editor (build first)" >&2; exit 1; }

# A display number nobody uses.
display=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshot.sh: no free X display" >&2; exit 1; }

# A JACK server name of our own; libjack reads it from the environment, in
# the editor and in every JACK tool started below.
jack_server="korvan-shot-$$"
receiver="midi-receiver"
export JACK_DEFAULT_SERVER=$jack_server JACK_NO_START_SERVER=1

xvfb_pid=""
editor_pid=""
jackd_pid=""
dump_pid=""
# SIGTERM, and SIGKILL only after 20 s: a JACK server killed outright keeps
# its slot in JACK's server registry, and once its few slots are taken no
# server starts on the machine any more.
stop() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  # The server first: with a client killed under it, it leaves its shared
  # memory segments behind when it is stopped.
  stop "$jackd_pid"
  stop "$editor_pid"
  stop "$dump_pid"
  stop "$xvfb_pid"
  # Even a server that ends cleanly leaves its semaphore files behind.
  rm -f /dev/shm/jack_sem.*_"${jack_server}"_* /dev/shm/jack_"${jack_server}"_*
}
trap cleanup EXIT

jackd -n "$jack_server" --no-realtime -d dummy >/dev/null 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "screenshot.sh: the JACK server did not start" >&2; exit 1; }
jack_midi_dump "$receiver" >/dev/null 2>&1 &
dump_pid=$!
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qxF "$receiver:input" && break
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -qxF "$receiver:input" ||
  { echo "screenshot.sh: the receiver's port did not appear" >&2; exit 1; }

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
           grep -F "\"$title" | awk '{print $1}' | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the editor window did not appear" >&2; exit 1; }
# Let the window paint itself completely.
sleep 1

# With xdotool at hand, type ten labels so the picture shows their preview.
if command -v xdotool >/dev/null; then
  DISPLAY=$display xdotool mousemove --window "$window" 40 "${KORVAN_LBL1_Y:-312}" click 1
  DISPLAY=$display xdotool type --delay 30 \
    "$(printf 'Volume\tCutoff\tReso\tAttack\tDecay\tSustain\tRelease\tLFO\tDelay\tReverb')"
  sleep 1
fi

mkdir -p "$(dirname "$out")"
import -display "$display" -window "$window" "$out"
echo "wrote $out"
