#!/bin/sh
# korvan-tool and the editor on a machine without libjack and libasound:
# inside a user and mount namespace of their own, every copy of the two
# libraries that the loader could find is covered by an empty file, so that
# dlopen fails as it does where they are not installed. The commands that
# need no port run as before; `ports` lists what there is and says, once,
# why there are no JACK ports; `send` says it beside "no MIDI output port";
# the editor starts and stays up.
#   without-libraries.sh KORVAN-TOOL KORVAN-EDITOR FIXTURES
set -eu
if [ "${1:-}" != --inside ]; then
  if ! unshare -Urm true 2>/dev/null; then
    echo "without-libraries.sh: no user namespaces here; skipped"
    exit 77
  fi
  exec unshare -Urm sh "$0" --inside "$@"
fi
shift
tool=$1 editor=$2 fixtures=$3
work=$(mktemp -d)
libraries=$(ldconfig -p | awk '/(libjack|libasound)\.so/ {print $NF}')
cleanup() {
  for library in $libraries; do umount "$library" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
: >"$work/empty"
for library in $libraries; do
  mount --bind "$work/empty" "$library"
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
notice="korvan-tool: JACK ports are not listed: the JACK library (libjack.so.0) is not installed."

# Nothing of either library can be loaded any more.
for library in $libraries; do
  [ -s "$library" ] && fail "$library is still there to load"
done
[ -n "$libraries" ] || fail "the loader knows no libjack or libasound to hide"

file=$fixtures/three-notes.txt
"$tool" telegram "$file" 1 >"$work/telegram" 2>"$work/telegram.err" || fail "telegram exited $?: $(cat "$work/telegram.err")"
[ -s "$work/telegram" ] || fail "telegram printed nothing"
"$tool" check "$file" >"$work/check" 2>&1 || fail "check exited $?: $(cat "$work/check")"

status=0
"$tool" ports >"$work/ports" 2>"$work/ports.err" || status=$?
[ "$status" -eq 0 ] || fail "ports exited $status"
# Why JACK is not listed, and that no port was found at all.
[ "$(cat "$work/ports.err")" = "$notice
korvan-tool: no MIDI output ports" ] || fail "ports said: $(cat "$work/ports.err")"

status=0
"$tool" send "$file" 1 >"$work/send" 2>"$work/send.err" || status=$?
[ "$status" -eq 4 ] || fail "send exited $status"
printf '%s\n%s\n' "$notice" "korvan-tool: no MIDI output port" >"$work/send.expected"
cmp -s "$work/send.err" "$work/send.expected" || fail "send said: $(cat "$work/send.err")"

# The editor: a loader that misses a library ends it at once (127); here it
# runs until it is stopped (its box for a machine with no port waits).
status=0
QT_QPA_PLATFORM=offscreen timeout 4 "$editor" >"$work/editor" 2>&1 || status=$?
[ "$status" -eq 124 ] || fail "the editor ended with $status: $(cat "$work/editor")"

[ "$failures" -eq 0 ] || exit 1
echo "without libjack and libasound: the tool and the editor run"
