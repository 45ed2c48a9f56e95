#!/usr/bin/env bash
# The Windows tool's real MIDI path, inside the test guest: korvan-tool.exe
# under wine, whose MIDI driver talks to the guest's kernel sequencer, lists
# the virmidi port and sends a telegram to it; the raw device must give the
# bytes that the Linux tool's telegram command gives for the same line.
# scripts/test-alsa.sh runs this instead of guest-tests.sh when ALSAVM_WINE=1,
# with these settings in /tmp/out/guest.env:
#   KORVAN_TOOL        the Linux korvan-tool (the expected bytes)
#   KORVAN_TOOL_EXE    korvan-tool.exe
#   ALSAVM_BIN         the folder of the alsavm_* programs
#   ALSAVM_WINE_PREFIX a wine prefix made on the host (read-only here)
#   ALSAVM_WINE_TIMEOUT how long one wine run may take, in seconds
# Exit status: the number of failed checks (0 when all passed), 100 when the
# guest could not be set up.

set -u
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
hexof() { od -An -v -tx1 "$1" | tr -d ' \n'; }

await() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

modprobe snd-seq-dummy || fatal "snd-seq-dummy does not load"
modprobe snd-virmidi index=0 midi_devs=1 || fatal "snd-virmidi does not load"
[ -c /dev/snd/seq ] || fatal "no /dev/snd/seq"
echo "kernel $(uname -r)"
sed -n 's/^Client \+[0-9]\+ : //p; s/^ \+Port \+[0-9]\+ : /    port /p' /proc/asound/seq/clients
raw=/dev/snd/midiC0D0

# The prefix on the guest's own tmpfs. The host's prefix is ~700 MB, nearly
# all of it the system folder's DLLs, which wine only reads: those stay on the
# host as links; the registry, the drive letters and the user folders are
# real copies that wine may write.
prefix=/tmp/wineprefix
t0=$(ms)
cp -rs "$ALSAVM_WINE_PREFIX" "$prefix" || fatal "cannot link the wine prefix"
rm -f "$prefix"/*.reg "$prefix"/.update-timestamp "$prefix"/wineserver
cp "$ALSAVM_WINE_PREFIX"/*.reg "$ALSAVM_WINE_PREFIX"/.update-timestamp "$prefix"/
rm -rf "$prefix/dosdevices" "$prefix/drive_c/users"
mkdir "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
cp -r "$ALSAVM_WINE_PREFIX/drive_c/users" "$prefix/drive_c/users"
echo "  the prefix: linked and copied in $(($(ms) - t0)) ms"
export WINEPREFIX=$prefix HOME=/tmp/winehome WINEDEBUG=-all
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
limit=${ALSAVM_WINE_TIMEOUT:-300}

# One wine session for all the runs: its services start here, quietly, and
# stay, so that each run below is just the tool and its traces are its own.
/usr/lib/wine/wineserver64 -p
t0=$(ms)
timeout "$limit" "$wine" cmd /c exit 0 > session.log 2>&1 || { cat session.log; fatal "wine does not start"; }
echo "  wine's session started in $(($(ms) - t0)) ms"

# Runs korvan-tool.exe with a bound; NAME.out, NAME.err (what the tool wrote
# to standard error) and NAME.trace (wine's fault and thread traces) are left.
# Wine 8's ALSA MIDI driver has a thread ("winealsa_midi_notify") waiting
# inside the driver's Unix side; when the process exits, that thread often
# faults as it is torn down and wine64 dies of SIGSEGV (traced: after the main
# thread had begun to exit). So the status is taken through `start /wait`,
# which hands on the status the program gave wine, and the traces say where
# any fault was: one in that thread is reported and passed over, any other
# fails the run. A process that died before it exited would read as 0 there
# too, which is why what it printed and what reached the port are checked.
wine_tool() {
    local name=$1
    shift
    local t0 rc
    t0=$(ms)
    WINEDEBUG=+seh,+thread timeout "$limit" "$wine" start /wait /b /unix "$KORVAN_TOOL_EXE" "$@" \
        > "$name".out 2> "$name".trace
    rc=$?
    grep -Ev '^[0-9a-f]{4}:(trace|fixme|warn|err):' "$name".trace > "$name".err
    echo "  korvan-tool.exe $* (exit $rc, $(($(ms) - t0)) ms)"
    show "$name".out "$name".err
    local fault tid thread
    while read -r fault; do
        tid=${fault%%:*}
        thread=$(sed -n "s/^$tid:trace:thread:SetThreadDescription ([^,]*, L\"\([^\"]*\)\")/\1/p" "$name".trace | head -n 1)
        if [ "$thread" = winealsa_midi_notify ]; then
            echo "    note: wine's own MIDI driver thread $tid ($thread) faulted: ${fault#*:trace:seh:}"
        else
            fail "$name: a fault in thread $tid (${thread:-unnamed}): ${fault#*:trace:seh:}"
        fi
    done < <(grep -E '^[0-9a-f]{4}:trace:seh:[a-z_]+ code=c0' "$name".trace)
    return $rc
}

# --- the ports wine lists ------------------------------------------------------

wine_tool ports ports
rc=$?
virmidi=$(cut -f2 ports.out | grep -m1 'VirMIDI' || true)
if [ $rc -eq 124 ]; then
    fail "korvan-tool.exe ports did not finish within $limit s"
elif [ $rc -ne 0 ]; then
    fail "korvan-tool.exe ports exit $rc"
elif [ -n "$virmidi" ]; then
    pass "korvan-tool.exe ports lists the virmidi port as '$virmidi' (through wine's ALSA MIDI driver)"
else
    fail "korvan-tool.exe ports lists no virmidi port"
    # What wine's MIDI driver and its loader said about it.
    WINEDEBUG=+midi,+winmm,+driver,err+all timeout "$limit" "$wine" "$KORVAN_TOOL_EXE" ports \
        > ports.debug.out 2> ports.debug.err
    grep -v ':trace:driver:DRIVER_' ports.debug.err | head -n 60 | show
fi

# --- a send, byte for byte -----------------------------------------------------

# A short SysEx of our own, sent by the Linux tool after each send, so that the
# reader knows where the stream ends and whatever came after the telegram is
# seen too.
marker="F0 7D 7F F7"
printf '%-71s$/  (%d)\r\n' "${marker// /}" 1 > end.txt
"$KORVAN_TOOL" telegram end.txt 1 -o end.sent || fatal "korvan-tool telegram refuses the end marker"
linux_virmidi="Virtual Raw MIDI 0-0:VirMIDI 0-0"

# Sends FILE LINE with the tool named by FROM (linux or wine) to the virmidi
# port, then the end marker with the Linux tool; NAME.FROM.got is what the raw
# device gave up to and including the marker.
stream() {
    local name=$1 from=$2 file=$3 line=$4
    rm -f "$name.$from".ready
    "$ALSAVM_BIN"/alsavm_raw_reader "$raw" "$name.$from".got "$name.$from".ready --until "${marker// /}" "$limit" &
    local reader=$!
    await "$name.$from".ready || { fail "$name: the raw reader did not start"; return 1; }
    local rc
    if [ "$from" = wine ]; then
        wine_tool "$name" send "$file" "$line" --port "$virmidi"
        rc=$?
    else
        "$KORVAN_TOOL" send "$file" "$line" --port "$linux_virmidi" 2> "$name".linux.err
        rc=$?
        show "$name".linux.err
    fi
    "$KORVAN_TOOL" send end.txt 1 --port "$linux_virmidi" || echo "    the end marker could not be sent"
    wait "$reader"
    return $rc
}

# The telegram of FILE LINE from korvan-tool.exe must reach the raw device
# byte for byte as the Linux tool's does; what either sent after it is shown.
wine_send() {
    local name=$1 file=$2 line=$3
    "$KORVAN_TOOL" telegram "$file" "$line" -o "$name".sent ||
        { fail "$name: korvan-tool telegram refuses $file"; return; }
    local size
    size=$(stat -c %s "$name".sent)
    stream "$name" linux "$file" "$line" || fail "$name: the Linux tool's send failed"
    stream "$name" wine "$file" "$line"
    local rc=$?
    local from got
    for from in linux wine; do
        got=$(stat -c %s "$name.$from".got)
        echo "  $name ($from): $got bytes arrived, the telegram is $size, the end marker $(stat -c %s end.sent)"
        head -c "$size" "$name.$from".got > "$name.$from".head
        tail -c +$((size + 1)) "$name.$from".got | head -c -"$(stat -c %s end.sent)" > "$name.$from".after
        if cmp -s "$name".sent "$name.$from".head; then
            pass "$name: the $size bytes of the telegram from the $from tool arrived byte for byte"
        else
            fail "$name: the raw device gave other bytes for the $from tool's telegram"
            echo "    sent:    $(hexof "$name".sent | cut -c1-200)"
            echo "    arrived: $(hexof "$name.$from".got | cut -c1-200)"
        fi
        if [ -s "$name.$from".after ]; then
            echo "    after the telegram, before the marker ($(stat -c %s "$name.$from".after) bytes): $(hexof "$name.$from".after)"
        else
            echo "    nothing after the telegram"
        fi
    done
    if [ $rc -ne 0 ]; then
        fail "$name: korvan-tool.exe send exit $rc"
    fi
}

if [ -n "$virmidi" ]; then
    # start /unix leaves the tool in another folder: the paths are whole.
    wine_send text "$fixtures/mixed.txt" 1
    # F0, 1022 data bytes, F7: the largest run a send takes, over 31 hex lines.
    run="F0"
    for ((i = 0; i < 1022; i++)); do run+=$(printf '%02X' $((i % 128))); done
    run+="F7"
    digits=$run k=1
    : > run1024.txt
    while [ -n "$digits" ]; do
        printf '%-71s$/  (%d)\r\n' "${digits:0:68}" "$k" >> run1024.txt
        digits=${digits:68}
        k=$((k + 1))
    done
    wine_send run1024 "$work/run1024.txt" 1
fi

/usr/lib/wine/wineserver64 -k 2> /dev/null || true
echo "$failures failed checks"
exit "$failures"
