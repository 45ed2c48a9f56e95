#!/usr/bin/env bash
# The web edition's real MIDI path, inside the test guest: Debian's Chromium
# with Web MIDI over the guest's kernel sequencer sends from the editor's
# page to the virmidi port, and the raw device must give the bytes that the
# Linux tool's telegram command gives for the same line (tests/web/guest.js
# drives the page). Chromium lists the sound cards only through udev: udevd
# is started here and the cards' events are replayed.
# scripts/test-alsa.sh runs this instead of guest-tests.sh when ALSAVM_WEB=1,
# with these settings in /tmp/out/guest.env:
#   KORVAN_TOOL     the Linux korvan-tool (the expected bytes)
#   ALSAVM_BIN      the folder of the alsavm_* programs
#   KORVAN_WEB_SITE the web edition's site (build-web/site)
#   KORVAN_WEB_TESTS tests/web with its node_modules
# Exit status: the number of failed checks (0 when all passed), 100 when the
# guest could not be set up.

set -u
work=/tmp/alsavm
mkdir -p "$work"
cd "$work" || exit 100
fatal() { echo "FATAL: $*"; exit 100; }

modprobe snd-seq-dummy || fatal "snd-seq-dummy does not load"
modprobe snd-virmidi index=0 midi_devs=1 || fatal "snd-virmidi does not load"
[ -c /dev/snd/seq ] || fatal "no /dev/snd/seq"
echo "kernel $(uname -r), $(nproc) processors"
sed -n 's/^Client \+[0-9]\+ : //p; s/^ \+Port \+[0-9]\+ : /    port /p' /proc/asound/seq/clients

# The page is served on the loopback interface, which the guest brings up.
ip link set lo up || fatal "cannot bring up the loopback interface"

t0=$(date +%s)
/lib/systemd/systemd-udevd --daemon || fatal "systemd-udevd does not start"
for event in /sys/class/sound/*/uevent; do echo add > "$event"; done
udevadm settle --timeout=60 || true
echo "  udevd started and the cards' events replayed in $(($(date +%s) - t0)) s"

export HOME=/tmp/webhome
mkdir -p "$HOME"
t0=$(date +%s)
node "$KORVAN_WEB_TESTS/guest.js" "$KORVAN_WEB_SITE" /dev/snd/midiC0D0
status=$?
echo "  the browser's checks took $(($(date +%s) - t0)) s"
exit $status
