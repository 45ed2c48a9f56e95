#!/usr/bin/env bash
# End-to-end checks on a real kernel sequencer. This machine has no sound
# hardware, so the script boots the machine's own Debian kernel under qemu
# (TCG, no KVM needed) with the host's root shared read-only over 9p and a
# small busybox initramfs packed here, loads snd-seq-dummy, snd-virmidi and
# snd-serial-u16550 inside, and runs tests/alsavm/guest-tests.sh there: the
# text telegram and a 1024-byte run byte for byte at a virmidi raw device,
# running status and a clock byte inside a SysEx as valid MIDI, permission
# denied for an unprivileged user, a destination that vanishes mid-send, and
# repeated sends through the port component to the serial port. The host
# records the guest's second UART, the serial port's MIDI cable, and checks
# that every byte arrived and that the sender kept to the cable's pace.
#
# Builds korvan-tool and the rig's programs with scripts/build.sh into build/,
# or into KORVAN_BUILD_DIR when that names another build directory.
# ALSAVM_BOOT_TIMEOUT (default 300) and ALSAVM_TIMEOUT (default 540) bound the
# guest's boot and its whole run, in seconds, from qemu's start.
# ALSAVM_TOOL names another korvan-tool to check (an older build, say).
# ALSAVM_UNPACED=1 writes the serial port's bytes straight to its raw device
# instead of through the port component: the pacing check must then fail.
# ALSAVM_WINE=1 (off by default) runs tests/alsavm/guest-wine.sh in the guest
# instead: korvan-tool.exe (ALSAVM_TOOL_EXE, default
# build-windows/src/tool/korvan-tool.exe from scripts/build-windows.sh) under
# wine lists the virmidi port through wine's ALSA MIDI driver and sends to it,
# checked byte for byte at the raw device. The wine prefix is made here on the
# host first; ALSAVM_WINE_TIMEOUT (default 300) bounds each wine run in the
# guest, and ALSAVM_TIMEOUT defaults to 900 then. The serial port is not
# checked in that mode.
# ALSAVM_WEB=1 (off by default) runs tests/alsavm/guest-web.sh in the guest
# instead: the web edition (build-web/site from scripts/build-web.sh) in
# Debian's Chromium, with udevd running so that Chromium lists the cards,
# sends through Web MIDI to the virmidi port, checked byte for byte at the
# raw device, and follows a port that comes and goes. The guest gets four
# processors and 4 GiB then, and ALSAVM_TIMEOUT defaults to 900. The serial
# port is not checked in that mode.
# Exit status 0 when every check passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
started=$(date +%s)
boot_timeout=${ALSAVM_BOOT_TIMEOUT:-300}
wine_mode=${ALSAVM_WINE:-0}
web_mode=${ALSAVM_WEB:-0}
guest_memory=1024
guest_cpus=1
if [ "$web_mode" = 1 ]; then
    run_timeout=${ALSAVM_TIMEOUT:-900}
    # Chromium under TCG: at one processor and 1 GiB it takes three times
    # as long.
    guest_memory=4096
    guest_cpus=4
    web_site=$root/build-web/site
    web_tests=$root/tests/web
    [ -f "$web_site/korvan-editor.wasm" ] || { echo "test-alsa: no $web_site (scripts/build-web.sh builds it)" >&2; exit 1; }
    [ -d "$web_tests/node_modules/playwright-core" ] || { echo "test-alsa: no playwright-core in $web_tests (npm ci there)" >&2; exit 1; }
elif [ "$wine_mode" = 1 ]; then
    run_timeout=${ALSAVM_TIMEOUT:-900}
    tool_exe=$(realpath -m "${ALSAVM_TOOL_EXE:-$root/build-windows/src/tool/korvan-tool.exe}")
    [ -f "$tool_exe" ] || { echo "test-alsa: no $tool_exe (scripts/build-windows.sh builds it)" >&2; exit 1; }
else
    run_timeout=${ALSAVM_TIMEOUT:-540}
fi
wire_sends=60
bytes_per_second=3125 # a MIDI cable: 31250 baud, ten bits a byte
pacer_backlog=2048    # what the sender lets wait in the port's buffer

"$root/scripts/install-deps.sh"
if [ -n "${KORVAN_BUILD_DIR:-}" ]; then
    mkdir -p "$KORVAN_BUILD_DIR"
    build=$(cd "$KORVAN_BUILD_DIR" && pwd)
    [ -f "$build/CMakeCache.txt" ] ||
        cmake --preset default -S "$root" -B "$build"
    cmake --build "$build" -j"$(nproc)" --target korvan-tool alsavm_sender alsavm_vanishing_port \
        alsavm_midi_compare alsavm_raw_reader alsavm_wire_recorder
else
    "$root/scripts/build.sh"
    build=$root/build
fi
tool=$(realpath "${ALSAVM_TOOL:-$build/src/tool/korvan-tool}")
bin=$build/tests/alsavm
# The guest sees the host's files at their own paths, except /tmp, which is
# its own. What it needs from a checkout or a build in /tmp is copied to
# /var/tmp first: the programs, the guest's scripts and the fixtures beside
# them.
guest_root=$root
stage=""
case "$tool $bin $root" in
*/tmp/*)
    stage=$(mktemp -d /var/tmp/korvan-alsavm-stage.XXXXXX)
    trap 'rm -rf "$stage"' EXIT
    # The unprivileged user's checks run these too.
    chmod 755 "$stage"
    mkdir -p "$stage/bin" "$stage/tests/tool"
    for program in alsavm_sender alsavm_vanishing_port alsavm_midi_compare alsavm_raw_reader \
        alsavm_wire_recorder; do
        cp "$bin/$program" "$stage/bin/"
    done
    cp "$tool" "$stage/bin/"
    if [ "$wine_mode" = 1 ]; then
        cp "$tool_exe" "$stage/bin/"
        tool_exe=$stage/bin/korvan-tool.exe
    fi
    cp -r "$root/tests/alsavm" "$stage/tests/alsavm"
    if [ "$web_mode" = 1 ]; then
        cp -r "$web_site" "$stage/site"
        cp -r "$web_tests" "$stage/tests/web"
        web_site=$stage/site
        web_tests=$stage/tests/web
    fi
    cp -r "$root/tests/tool/fixtures" "$stage/tests/tool/fixtures"
    tool=$stage/bin/korvan-tool
    bin=$stage/bin
    guest_root=$stage
    ;;
esac

# The newest installed kernel that has the sound modules.
kernel=""
for image in $(ls -v /boot/vmlinuz-* 2>/dev/null | sort -rV); do
    version=${image#/boot/vmlinuz-}
    if ls "/lib/modules/$version/kernel/sound/drivers/snd-virmidi.ko"* > /dev/null 2>&1; then
        kernel=$version
        break
    fi
done
[ -n "$kernel" ] || { echo "test-alsa: no kernel in /boot with its sound modules (package linux-image-amd64)" >&2; rm -rf "$stage"; exit 1; }
[ -r "/boot/vmlinuz-$kernel" ] || { echo "test-alsa: /boot/vmlinuz-$kernel is not readable" >&2; exit 1; }

tmp=$(mktemp -d /tmp/korvan-alsavm.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$tmp"
    if [ -n "$stage" ]; then rm -rf "$stage"; fi
    if [ -n "${wine_prefix:-}" ]; then rm -rf "$wine_prefix"; fi
}
trap cleanup EXIT

# Wine's first start in a prefix takes a long while under TCG, so the prefix
# is made here, where the guest can see it (not in /tmp), and the guest works
# on a copy. No sound server in the guest: the ALSA driver is named outright.
guest_script=guest-tests.sh
if [ "$web_mode" = 1 ]; then
    guest_script=guest-web.sh
elif [ "$wine_mode" = 1 ]; then
    guest_script=guest-wine.sh
    wine_prefix=$(mktemp -d /var/tmp/korvan-alsavm-wine.XXXXXX)
    wine_started=$(date +%s)
    WINEPREFIX=$wine_prefix WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i > "$tmp/wineboot.log" 2>&1 ||
        { cat "$tmp/wineboot.log"; echo "test-alsa: wineboot failed" >&2; exit 1; }
    WINEPREFIX=$wine_prefix WINEDEBUG=-all /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' \
        /v Audio /d alsa /f > /dev/null 2>&1 || { echo "test-alsa: cannot set wine's audio driver" >&2; exit 1; }
    WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver64 -w
    echo "test-alsa: wine prefix made on the host in $(($(date +%s) - wine_started)) s"
fi

# The initramfs: busybox, our init and the modules that reach the 9p shares.
initrd=$tmp/initrd
mkdir -p "$initrd"/{bin,modules,proc,sys,dev,host}
cp /bin/busybox "$initrd/bin/busybox"
ln -s busybox "$initrd/bin/sh"
install -m 755 "$root/tests/alsavm/init" "$initrd/init"
modules=/lib/modules/$kernel/kernel
for m in drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev \
    drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci fs/netfs/netfs \
    fs/fscache/fscache net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p; do
    name=$(basename "$m")
    if [ -f "$modules/$m.ko" ]; then
        cp "$modules/$m.ko" "$initrd/modules/$name.ko"
    elif [ -f "$modules/$m.ko.xz" ]; then
        xz -dc "$modules/$m.ko.xz" > "$initrd/modules/$name.ko"
    elif [ -f "$modules/$m.ko.zst" ]; then
        zstd -qdc "$modules/$m.ko.zst" > "$initrd/modules/$name.ko"
    else
        echo "test-alsa: $kernel has no module $m" >&2
        exit 1
    fi
done
(cd "$initrd" && find . | cpio -o -H newc --quiet | gzip -1) > "$tmp/initrd.gz"

# The result folder, shared writable: the guest's settings go in, its log,
# status and the expected wire bytes come out.
out=$tmp/out
mkdir -p "$out"
cat > "$out/guest.env" <<EOF
export ALSAVM_GUEST_SCRIPT=$(printf %q "$guest_root/tests/alsavm/$guest_script")
export KORVAN_TOOL=$(printf %q "$tool")
export ALSAVM_BIN=$(printf %q "$bin")
export ALSAVM_WIRE_SENDS=$wire_sends
export ALSAVM_UNPACED=${ALSAVM_UNPACED:-0}
EOF
if [ "$web_mode" = 1 ]; then
    cat >> "$out/guest.env" <<EOF
export KORVAN_WEB_SITE=$(printf %q "$web_site")
export KORVAN_WEB_TESTS=$(printf %q "$web_tests")
EOF
fi
if [ "$wine_mode" = 1 ]; then
    cat >> "$out/guest.env" <<EOF
export KORVAN_TOOL_EXE=$(printf %q "$tool_exe")
export ALSAVM_WINE_PREFIX=$(printf %q "$wine_prefix")
export ALSAVM_WINE_TIMEOUT=${ALSAVM_WINE_TIMEOUT:-300}
EOF
fi

# The serial port's cable ends in the recorder.
"$bin/alsavm_wire_recorder" "$tmp/wire.sock" "$tmp/wire.bin" "$tmp/wire.times" &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    [ -S "$tmp/wire.sock" ] && break
    sleep 0.1
done
[ -S "$tmp/wire.sock" ] || { echo "test-alsa: the wire recorder did not start" >&2; exit 1; }

echo "test-alsa: booting $kernel under qemu (TCG)"
# The cable's UART is made before the console's: the kernel's 8250 driver
# takes the first port the firmware lists, and with 8250.nr_uarts=1 it
# leaves the other (0x2f8, IRQ 3) to snd-serial-u16550.
qemu-system-x86_64 -machine pc -accel tcg -m "$guest_memory" -smp "$guest_cpus" -nodefaults -no-user-config \
    -display none -no-reboot \
    -kernel "/boot/vmlinuz-$kernel" -initrd "$tmp/initrd.gz" \
    -append "console=ttyS0 8250.nr_uarts=1 panic=-1" \
    -chardev socket,id=wire,path="$tmp/wire.sock" \
    -device isa-serial,chardev=wire,iobase=0x2f8,irq=3,index=1 \
    -chardev file,id=console,path="$tmp/console.log" \
    -device isa-serial,chardev=console,iobase=0x3f8,irq=4,index=0 \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=results,path="$out",security_model=none \
    -device virtio-9p-pci,fsdev=results,mount_tag=results \
    > "$tmp/qemu.log" 2>&1 &
qemu=$!
pids+=($qemu)
qemu_started=$(date +%s)

failed=0
fail() { echo "FAIL: $*"; failed=1; }
console_tail() { echo "--- guest console (last lines)"; tail -n 30 "$tmp/console.log" 2> /dev/null || true; cat "$tmp/qemu.log"; }

booted=""
while kill -0 "$qemu" 2> /dev/null; do
    now=$(date +%s)
    if [ -z "$booted" ] && [ -e "$out/booted" ]; then
        booted=$now
        echo "test-alsa: guest booted $((booted - qemu_started)) s after qemu started"
    fi
    if [ -z "$booted" ] && ((now - qemu_started > boot_timeout)); then
        console_tail
        echo "test-alsa: the guest did not boot within $boot_timeout s" >&2
        exit 1
    fi
    if ((now - qemu_started > run_timeout)); then
        [ -f "$out/guest.log" ] && cat "$out/guest.log"
        console_tail
        echo "test-alsa: the guest did not finish within $run_timeout s" >&2
        exit 1
    fi
    sleep 1
done
wait "$qemu" || true
ended=$(date +%s)
# qemu has closed the cable: the recorder writes what came and ends.
wait "${pids[0]}" || fail "the wire recorder failed"

echo "--- guest (kernel $kernel)"
cat "$out/guest.log" 2> /dev/null || echo "(no guest log)"
echo "---"
if [ ! -f "$out/status" ]; then
    console_tail
    fail "the guest's checks did not run to the end"
elif [ "$(cat "$out/status")" != 0 ]; then
    status=$(cat "$out/status")
    if [ "$status" = 100 ]; then
        fail "the guest could not set up its sequencer (see its log)"
    else
        fail "the guest reports $status failed checks"
    fi
fi

# The wine and web modes send nothing to the serial port: their checks end
# here.
if [ "$wine_mode" = 1 ] || [ "$web_mode" = 1 ]; then
    echo "test-alsa: guest ran $((ended - ${booted:-$ended})) s after boot; whole run $((ended - started)) s"
    [ "$failed" -eq 0 ] || { echo "test-alsa: FAILED" >&2; exit 1; }
    echo "test-alsa: all checks passed"
    exit 0
fi
# The cable: every byte of every telegram, in order, at the cable's pace.
expected=$(stat -c %s "$out/wire.expected" 2> /dev/null || echo 0)
got=$(stat -c %s "$tmp/wire.bin" 2> /dev/null || echo 0)
if [ "$expected" -eq 0 ]; then
    fail "the guest did not say what the serial port should carry"
elif cmp -s "$out/wire.expected" "$tmp/wire.bin"; then
    echo "PASS: the serial port's cable carried all $got bytes ($wire_sends telegrams), byte for byte"
else
    fail "the cable carried $got bytes, $expected were sent: $(cmp "$out/wire.expected" "$tmp/wire.bin" 2>&1 | head -1)"
fi
if [ "$got" -gt 0 ]; then
    # The pacer's promise, seen from the cable's end: by any moment t after
    # the first byte, no more than the backlog plus what a cable carries in
    # t has come. The slack allows for the guest's and the host's clocks and
    # for the first byte's own way out; a sender that ignores the cable
    # exceeds it by thousands of bytes.
    read -r span excess worst_at < <(awk -v backlog="$pacer_backlog" -v rate="$bytes_per_second" '
        { total += $2; over = total - backlog - rate * $1 / 1000000
          if (NR == 1 || over > worst) { worst = over; at = $1 } last = $1 }
        END { printf "%d %d %d\n", last, worst, at }' "$tmp/wire.times")
    slack=256
    echo "  the cable: $got bytes over $((span / 1000)) ms, $((got * 1000000 / (span > 0 ? span : 1))) bytes/s on average; at most $excess bytes beyond the backlog plus $bytes_per_second bytes/s (at $((worst_at / 1000)) ms)"
    if [ "$excess" -le "$slack" ]; then
        echo "PASS: the sender kept to the cable's pace (within $slack bytes)"
    else
        fail "the sender outran the cable by $excess bytes at $((worst_at / 1000)) ms"
    fi
fi
[ -f "$out/sender.out" ] && sed -n '$p' "$out/sender.out" | sed 's/^/  sender: /'

echo "test-alsa: guest ran $((ended - ${booted:-$ended})) s after boot; whole run $((ended - started)) s"
if [ "$failed" -ne 0 ]; then
    echo "test-alsa: FAILED" >&2
    exit 1
fi
echo "test-alsa: all checks passed"
