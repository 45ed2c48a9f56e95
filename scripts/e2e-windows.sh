#!/usr/bin/env bash
# Drives korvan-editor.exe under wine on a private Xvfb with xdotool, as a
# user would, and checks what it can see from outside: "No MIDI devices
# detected." before the window (wine lists no MIDI device here), labels typed
# into the fields, a step to the next lines, a hex line, the first save
# dialog opening in the user's Documents folder, a line file saved through
# the save dialog (its bytes checked), the same file loaded through the open
# dialog and saved again unchanged, a later dialog opening in the folder of
# the file last chosen, help, About, the spin button's held arrow repeating,
# and Exit ending the program.
#   scripts/e2e-windows.sh [korvan-editor.exe] [screenshot.png] [save-dialog.png]
# Needs Xvfb, xdotool, imagemagick (for the picture) and wine64; the wine
# prefix, the display and the files are its own and go when it ends.
. "$(dirname "$0")/lib.sh"
exe=$(realpath "${1:-$root/build-windows/src/win32/korvan-editor.exe}")
screenshot=${2:-}
dialogshot=${3:-}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

work=$(mktemp -d)
editor=
korvan_at_exit 'rm -rf "$work"'

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

korvan_xvfb 1024x768x24
korvan_at_exit 'WINEPREFIX=$work/prefix "$server" -k 2>/dev/null'
korvan_at_exit '[ -z "$editor" ] || kill "$editor" 2>/dev/null'
# The prefix's Documents folder is wine's link to the home folder: a private one.
mkdir "$work/home"
export WINEPREFIX=$work/prefix WINEDEBUG=-all HOME=$work/home
"$wine" wineboot -i >/dev/null 2>&1

# Waits (up to $2 seconds) for a visible window whose name matches $1 and
# prints its id.
window() {
  local id
  for _ in $(seq $(( ${2:-30} * 5 ))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}
# Waits until no visible window's name matches $1.
gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
# Clicks at a place of the window's client area, in the layout's pixels.
click() { xdotool mousemove $((originX + $1)) $((originY + $2)) click 1; sleep 0.3; }
# Waits until the file $1 exists and has stopped growing.
settled() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
# Answers the box named $1 with Enter.
answer() {
  local box
  box=$(window "$1" 20) || fail "no box \"$1\""
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  gone "^$1\$" || fail "box \"$1\" stays"
}
# Runs the file dialog named $2 from the File menu's access key $1 and
# gives it the name $3.
fileDialog() {
  xdotool key alt+f; sleep 0.3; xdotool key "$1"
  local dialog
  dialog=$(window "^$2\$" 20) || fail "no dialog \"$2\""
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  if [ -n "${4:-}" ]; then sleep 1; import -window "$dialog" "$4"; fi
  xdotool type --delay 20 "$3"
  xdotool key Return
  gone "^$2\$" || fail "dialog \"$2\" stays"
}

step "start-up: the box before the window"
# From a folder of its own, which is also its working folder, as a
# Start-menu entry that names the program's folder would start it.
mkdir "$work/program"
cp "$exe" "$work/program/"
(cd "$work/program" && exec "$wine" "$work/program/$(basename "$exe")") >"$work/editor.log" 2>&1 &
editor=$!
window '^Information$' 60 >/dev/null || fail "no \"No MIDI devices detected.\" box"
if xdotool search --onlyvisible --name '^Ostrel-midi Korvan Text Editor' >/dev/null 2>&1; then
  fail "the window shows before the box is answered"
fi
answer Information
main=$(window '^Ostrel-midi Korvan Text Editor  V1\.0a$' 30) || fail "no window with the title"
eval "$(xdotool getwindowgeometry --shell "$main")"
# The X window holds the menu bar above the 792 x 471 client area.
originX=$X
originY=$((Y + HEIGHT - 471))

step "labels typed into line 1"
click 48 291          # Lbl1
first=1
for label in Volume Cutoff Reso Attack Decay Sustain Release LFO Delay Reverb; do
  [ -n "$first" ] || xdotool key Tab
  first=
  xdotool type --delay 30 "$label"
done
sleep 0.5
[ -n "$screenshot" ] && import -window "$main" "$work/shot.png"

step "line 2 by the spin button's up arrow"
click 767 286         # SpinButton1, up
xdotool type --delay 30 "Two"   # into Lbl10, which keeps the focus

step "line 3 as a hex line"
click 767 286
click 690 266         # CHex
click 300 290         # LblHex, over the hex panel
xdotool type --delay 30 "F0 7E 01 F7"

step "help panel and About box"
xdotool key alt+h; sleep 0.3; xdotool key h; sleep 0.5
xdotool key alt+h; sleep 0.3; xdotool key a
answer Information

step "the first save dialog opens in Documents, not in the program's folder"
fileDialog a "Save Text File" "first" "$dialogshot"
answer Information
settled "$work/home/first.TXT" || fail "a bare name in the first save dialog did not land in Documents: $(cd "$work" && find . -name 'first.*' -not -path './prefix/*')"

step "save through the save dialog"
fileDialog a "Save Text File" "Z:${work//\//\\}\\lines"
answer Information
settled "$work/lines.TXT" || fail "nothing saved"
# Each line: its 71 columns, the tag, the line-number suffix, CR LF.
line() { printf '%-71s%s/  (%d)\r\n' "$1" "$2" "$3"; }
{
  line "Volume Cutoff Reso   Attack Decay SustainReleaseLFO    Delay  Reverb" " " 1
  line "$(printf '%62s')Two" " " 2
  line "F0 7E 01 F7" '$' 3
} >"$work/expected.txt"
cmp "$work/expected.txt" "$work/lines.TXT" || {
  od -c "$work/lines.TXT" | head -20; fail "saved bytes differ"; }

step "load through the open dialog, save again: the same bytes"
fileDialog o "Open MIDI Text File" "Z:${work//\//\\}\\lines.TXT"
fileDialog a "Save Text File" "Z:${work//\//\\}\\again"
answer Information
settled "$work/again.TXT" || fail "nothing saved after the load"
cmp "$work/lines.TXT" "$work/again.TXT" || fail "the loaded lines were not what was saved"

step "a held arrow repeats: the label lands lines further on"
xdotool mousemove $((originX + 767)) $((originY + 286)) mousedown 1
# 400 ms to the first repeat, then one every 100 ms: about eight more.
sleep 1.2
xdotool mouseup 1
sleep 0.3
click 48 291          # Lbl1 of the line reached
xdotool type --delay 30 "Held"
# A bare name: the dialog opens in the folder of the file last chosen.
fileDialog a "Save Text File" "held"
answer Information
settled "$work/held.TXT" || fail "nothing saved after the hold in the folder of the file last chosen"
held=$(grep -a '^Held ' "$work/held.TXT" | sed 's/.*(\([0-9]*\))\r$/\1/')
[ -n "$held" ] || fail "the label typed after the hold was not saved"
# The release alone steps once, to line 4.
[ "$held" -ge 5 ] || fail "the held arrow reached line $held only: no repetition"
echo "   the hold went from line 3 to line $held"

step "Exit ends the program"
click 734 384         # Button2
for _ in $(seq 100); do kill -0 "$editor" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$editor" 2>/dev/null; then fail "still running after Exit"; fi
wait "$editor" || fail "exit status $?"
editor=
[ -n "$screenshot" ] && cp "$work/shot.png" "$screenshot"
echo "PASS: korvan-editor.exe under wine"
