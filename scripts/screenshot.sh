#!/usr/bin/env bash
# Starts the editor on a private Xvfb server, writes a PNG of its window and
# stops everything again. A private JACK server with its dummy driver and a
# receiving client (jack_midi_dump) give the editor one MIDI output port, so
# start-up shows no "No MIDI devices detected." box in front of the window.
#   scripts/screenshot.sh [output.png]      (default: docs/screenshot.png)
# KORVAN_EDITOR names the executable (default: build/src/ui/korvan-editor).
. "$(dirname "$0")/lib.sh"
out=${1:-$root/docs/screenshot.png}
editor=${KORVAN_EDITOR:-$root/build/src/ui/korvan-editor}
# The window is found by its title, whatever release it names.
title="Ostrel-midi Korvan Text Editor  V"

for tool in Xvfb xwininfo import jackd jack_wait jack_lsp jack_midi_dump; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$editor" ] || { echo "screenshot.sh: no editor at $editor (build first)" >&2; exit 1; }

# A JACK server name of our own; libjack reads it from the environment, in
# the editor and in every JACK tool started below.
jack_server="korvan-shot-$$"
receiver="midi-receiver"
export JACK_DEFAULT_SERVER=$jack_server JACK_NO_START_SERVER=1

# Even a server that ends cleanly leaves its semaphore files behind.
korvan_at_exit 'rm -f /dev/shm/jack_sem.*_"${jack_server}"_* /dev/shm/jack_"${jack_server}"_*'
korvan_xvfb 1024x800x24

jackd -n "$jack_server" --no-realtime -d dummy >/dev/null 2>&1 &
# The server is stopped first, before its clients: with a client killed
# under it, it leaves its shared memory segments behind when it is stopped.
korvan_started_first $!
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "screenshot.sh: the JACK server did not start" >&2; exit 1; }
jack_midi_dump "$receiver" >/dev/null 2>&1 &
korvan_started $!
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qxF "$receiver:input" && break
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -qxF "$receiver:input" ||
  { echo "screenshot.sh: the receiver's port did not appear" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$editor" >/dev/null 2>&1 &
korvan_started $!

window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null |
           grep -F "\"$title" | awk '{print $1}' | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot.sh: the editor window did not appear" >&2; exit 1; }
# Let the window paint itself completely.
sleep 1

# With xdotool at hand, type ten labels so the picture shows their preview.
if command -v xdotool >/dev/null; then
  xdotool mousemove --window "$window" 40 "${KORVAN_LBL1_Y:-312}" click 1
  xdotool type --delay 30 \
    "$(printf 'Volume\tCutoff\tReso\tAttack\tDecay\tSustain\tRelease\tLFO\tDelay\tReverb')"
  sleep 1
fi

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
