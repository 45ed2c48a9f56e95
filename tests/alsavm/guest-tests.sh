#!/usr/bin/env bash
# The checks that run inside the test guest, on its real kernel sequencer, as
# root in the host's root (read-only) with /tmp of its own. scripts/test-alsa.sh
# boots the guest; the guest's init runs this script with the settings from
# /tmp/out/guest.env:
#   KORVAN_TOOL   the korvan-tool to test
#   ALSAVM_BIN    the folder of the alsavm_* programs
#   ALSAVM_WIRE_SENDS  how many telegrams go to the serial port
# Everything it writes to /tmp/out is read by the host afterwards; the bytes
# for the serial port leave through the guest's second UART, which the host
# records, and /tmp/out/wire.expected says what they should be.
# Exit status: the number of failed checks (0 when all passed).

set -u
out=/tmp/out
work=/tmp/alsavm
fixtures=$(cd "$(dirname "$0")/../tool/fixtures" && pwd)
mkdir -p "$work"
cd "$work" || exit 100

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fatal() { echo "FATAL: $*"; exit 100; }
ms() { date +%s%3N; }
show() { sed 's/^/    /' "$@"; }

# Waits (at most 20 s) for a file to appear.
await() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# Writes the bytes given as hex pairs (blanks allowed) as a line file of hex
# lines: 34 pairs a line in columns 1 to 68, "$" in column 72, CR LF.
hexfile() {
    local file=$1 digits=${2// /} k=1 chunk
    : > "$file"
    while [ -n "$digits" ]; do
        chunk=${digits:0:68}
        digits=${digits:68}
        printf '%-71s$/  (%d)\r\n' "$chunk" "$k" >> "$file"
        k=$((k + 1))
    done
}

# The hex pairs of a binary file, on one line.
hexof() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# --- the sequencer and its ports -------------------------------------------

modprobe snd-seq-dummy || fatal "snd-seq-dummy does not load"
modprobe snd-virmidi index=0 midi_devs=1 || fatal "snd-virmidi does not load"
# MS-124T: one output and no part-select bytes of its own on the wire.
modprobe snd-serial-u16550 index=1 port=0x2f8 irq=3 adaptor=1 ||
    fatal "snd-serial-u16550 finds no UART at 0x2f8"
# The sequencer port of the serial card (no udev here to load it on demand).
modprobe snd-seq-midi || fatal "snd-seq-midi does not load"
[ -c /dev/snd/seq ] || fatal "no /dev/snd/seq"
echo "kernel $(uname -r)"
sed -n 's/^Client \+[0-9]\+ : //p; s/^ \+Port \+[0-9]\+ : /    port /p' /proc/asound/seq/clients

through="Midi Through:Midi Through Port-0"
virmidi="Virtual Raw MIDI 0-0:VirMIDI 0-0"
serial="Serial MIDI (UART16550A):Serial MIDI 1"
raw=/dev/snd/midiC0D0

"$KORVAN_TOOL" ports > ports.out 2> ports.err
rc=$?
if [ $rc -eq 0 ] && grep -qxF "$through" <(cut -f2 ports.out) &&
    grep -qxF "$virmidi" <(cut -f2 ports.out) && grep -qxF "$serial" <(cut -f2 ports.out); then
    pass "korvan-tool ports lists the kernel's ports"
else
    fail "korvan-tool ports (exit $rc) does not list '$through', '$virmidi' and '$serial'"
fi
show ports.out ports.err

# Sends FILE LINE to the virmidi port and checks what the raw device gives:
# byte for byte against korvan-tool's own telegram, or as MIDI messages.
# usage: raw_check NAME FILE LINE (bytes|midi) [marker hex]
raw_check() {
    local name=$1 file=$2 line=$3 how=$4 marker=${5:-}
    rm -f "$name".ready
    "$KORVAN_TOOL" telegram "$file" "$line" -o "$name".sent ||
        { fail "$name: korvan-tool telegram refuses $file"; return; }
    local size
    size=$(stat -c %s "$name".sent)
    if [ -n "$marker" ]; then
        "$ALSAVM_BIN"/alsavm_raw_reader "$raw" "$name".got "$name".ready --until "$marker" 30 &
    else
        "$ALSAVM_BIN"/alsavm_raw_reader "$raw" "$name".got "$name".ready --bytes "$size" 30 &
    fi
    local reader=$!
    await "$name".ready || { fail "$name: the raw reader did not start"; return; }
    local t0 t1 rc
    t0=$(ms)
    "$KORVAN_TOOL" send "$file" "$line" --port "$virmidi" 2> "$name".err
    rc=$?
    t1=$(ms)
    if [ -n "$marker" ] && [ $rc -eq 0 ]; then
        # A message of our own after the run, so the reader knows its end.
        hexfile "$name".end.txt "$marker"
        "$KORVAN_TOOL" send "$name".end.txt 1 --port "$virmidi" 2>> "$name".err ||
            echo "    the end marker could not be sent"
        "$KORVAN_TOOL" telegram "$name".end.txt 1 -o "$name".end.sent
    fi
    wait "$reader"
    local got
    got=$(stat -c %s "$name".got)
    echo "  $name: sent $size bytes (korvan-tool send exit $rc, $((t1 - t0)) ms), $got bytes arrived"
    show "$name".err
    if [ $rc -ne 0 ]; then
        fail "$name: korvan-tool send exit $rc"
    elif [ "$how" = bytes ]; then
        if cmp "$name".sent "$name".got; then
            pass "$name: $size bytes arrived byte for byte"
        else
            fail "$name: the raw device gave other bytes"
            echo "    sent:    $(hexof "$name".sent | cut -c1-200)"
            echo "    arrived: $(hexof "$name".got | cut -c1-200)"
        fi
    else
        # What was sent, followed by the end marker, against what arrived.
        cat "$name".sent "$name".end.sent > "$name".expected
        echo "    sent:    $(hexof "$name".sent)"
        echo "    arrived: $(hexof "$name".got)"
        if "$ALSAVM_BIN"/alsavm_midi_compare "$name".expected "$name".got > "$name".cmp; then
            pass "$name: arrived as valid MIDI, the same messages: $(cat "$name".cmp)"
        else
            fail "$name: $(cat "$name".cmp)"
        fi
    fi
}

# --- the text telegram and a full hex run, byte for byte ---------------------

raw_check text "$fixtures/mixed.txt" 1 bytes

# F0, 1022 data bytes, F7: the largest run a send takes, over 31 hex lines.
run="F0"
for ((i = 0; i < 1022; i++)); do run+=$(printf '%02X' $((i % 128))); done
run+="F7"
hexfile run1024.txt "$run"
raw_check run1024 run1024.txt 1 bytes
if [ "$(hexof run1024.sent | tr a-f A-F)" != "$run" ]; then
    fail "run1024: korvan-tool telegram did not give the 1024 bytes written"
fi

# --- running status and a real-time byte inside a SysEx ----------------------

# Note-ons and a program change under running status, a clock byte (F8)
# inside a SysEx, a controller pair under running status.
hexfile status.txt "90 3C 40 3E 40 40 00 F0 7D 01 F8 02 03 F7 B0 07 64 0A 40 C0 05 06 F8"
raw_check status status.txt 1 midi "F0 7D 7F F7"

# The comparison itself must see a lost byte and a broken SysEx.
if [ -s status.got ]; then
    head -c -1 status.got > status.short
    if "$ALSAVM_BIN"/alsavm_midi_compare status.expected status.short > /dev/null; then
        fail "alsavm_midi_compare misses a lost byte"
    fi
    printf '\xF0\x01\x90\x3C\x40\xF7' > broken.bin
    if "$ALSAVM_BIN"/alsavm_midi_compare broken.bin broken.bin > /dev/null 2>&1 ||
        "$ALSAVM_BIN"/alsavm_midi_compare status.expected broken.bin > /dev/null; then
        fail "alsavm_midi_compare takes a SysEx broken off by a note-on"
    fi
fi

# --- permission denied as an unprivileged user -------------------------------

ls -l /dev/snd/seq
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
"${nobody[@]}" env HOME=/tmp "$KORVAN_TOOL" ports > denied.out 2> denied.err
rc=$?
echo "  korvan-tool ports as uid 65534: exit $rc"
show denied.out denied.err
if [ $rc -eq 4 ] && grep -q "Permission denied" denied.err && [ ! -s denied.out ]; then
    pass "ports as an unprivileged user: exit 4 and the reason on standard error"
else
    fail "ports as an unprivileged user: exit $rc (4 wanted), standard error $(grep -c 'Permission denied' denied.err) lines saying 'Permission denied'"
fi
"${nobody[@]}" env HOME=/tmp "$KORVAN_TOOL" send "$fixtures/mixed.txt" 1 --port "$virmidi" \
    > denied-send.out 2> denied-send.err
rc=$?
echo "  korvan-tool send as uid 65534: exit $rc"
show denied-send.err
if [ $rc -eq 4 ] && grep -q "Permission denied" denied-send.err; then
    pass "send as an unprivileged user: exit 4 and the reason on standard error"
else
    fail "send as an unprivileged user: exit $rc (4 wanted) or no reason given"
fi

# --- a destination that vanishes in the middle of a send ---------------------

# 340 note-ons (1020 bytes). The vanishing destination, with an input pool
# of 64, reads nothing and exits a second after the first note arrives. Its
# full queue fails the send at once (the sequencer would drop what it holds),
# or, should the sender still be at it, the port's going does.
notes=""
for ((i = 0; i < 340; i++)); do notes+="90 3C 40 "; done
hexfile notes.txt "$notes"
vanish() {
    local take=$1 name=$2 pool=${3:-}
    rm -f "$name".ready
    "$ALSAVM_BIN"/alsavm_vanishing_port "$name" "$take" "$name".ready $pool > "$name".port 2>&1 &
    local port=$!
    await "$name".ready || { fail "$name: the destination did not start"; return 1; }
    local t0 t1
    t0=$(ms)
    "$KORVAN_TOOL" send notes.txt 1 --port "$name:in" 2> "$name".err
    rc=$?
    t1=$(ms)
    wait "$port"
    echo "  $name: korvan-tool send exit $rc after $((t1 - t0)) ms; destination: $(cat "$name".port)"
    show "$name".err
}
if vanish 0 Vanishing 64; then
    if [ $rc -eq 4 ] && [ -s Vanishing.err ]; then
        pass "a destination that stops reading and goes in the middle of 340 messages: the send fails (exit 4) and says why"
    else
        fail "a destination that stops reading and goes in the middle of 340 messages: send exit $rc (4 wanted)"
    fi
fi
# Destinations that stay: every message arrives, or the send says it failed.
# One reads as fast as it can; the other reads nothing for a second once the
# first message has come, long enough for its input queue in the kernel (the
# sequencer's default pool of 200) to fill while the sender has 340 for it.
delivered_or_failed() {
    local name=$1 what=$2
    if [ $rc -ne 0 ] && [ -s "$name".err ]; then
        pass "$what: the send failed (exit $rc) and said why"
    elif [ $rc -eq 0 ] && grep -q "took 340 events (0 input overruns," "$name".port; then
        pass "$what: exit 0, all 340 messages taken"
    else
        fail "$what: send exit $rc, yet the destination $(tail -n 1 "$name".port)"
    fi
}
if vanish 340 Staying; then
    delivered_or_failed Staying "a destination that keeps up"
fi
if vanish 340 Busy 0 0; then
    delivered_or_failed Busy "a destination busy for a second from the first message on"
fi

# --- the editor's repeated sends to the serial port, paced to the wire -------

"$KORVAN_TOOL" telegram "$fixtures/mixed.txt" 1 -o telegram.bin
: > "$out/wire.expected"
for ((i = 0; i < ALSAVM_WIRE_SENDS; i++)); do cat telegram.bin >> "$out/wire.expected"; done
t0=$(ms)
if [ "${ALSAVM_UNPACED:-0}" = 1 ]; then
    # The host's pacing check must see a sender that ignores the cable: the
    # same bytes written straight to the card's raw device, all at once.
    echo "CONTROL: the telegrams go to /dev/snd/midiC1D0 unpaced"
    : > sender.err
    cat "$out/wire.expected" > /dev/snd/midiC1D0
    rc=$?
    echo "$ALSAVM_WIRE_SENDS telegrams written unpaced" > sender.out
else
    "$ALSAVM_BIN"/alsavm_sender "$serial" telegram.bin "$ALSAVM_WIRE_SENDS" > sender.out 2> sender.err
    rc=$?
fi
t1=$(ms)
echo "  alsavm_sender to '$serial': exit $rc after $((t1 - t0)) ms"
sed -n '1p;$p' sender.out | show
show sender.err
if [ $rc -eq 0 ]; then
    pass "$ALSAVM_WIRE_SENDS text telegrams through the component to the serial port: all came back done"
else
    fail "$ALSAVM_WIRE_SENDS text telegrams through the component to the serial port: exit $rc"
fi
cp sender.out "$out/sender.out"
# What the serial card's driver counts as sent.
show /proc/asound/card1/midi0

echo "failed checks in the guest: $failures"
exit "$failures"
