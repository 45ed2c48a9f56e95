#!/usr/bin/env bash
# korvan-tool.exe under wine against the Linux korvan-tool on the same files:
# the telegram bytes and exit status of every case must be equal, through
# standard output, -o OUT and standard input; check's report too, as text
# with CR LF line ends; --version, a missing file, and ports and send with no
# MIDI device say what Linux says. Its help speaks of Windows, and on a
# console (wine's, on a terminal of its own) text beyond ASCII shows as the
# characters it spells.
#
# Usage: windows_tool.sh LINUX_TOOL WINE TOOL_EXE FIXTURES
# The wine prefix is the caller's (WINEPREFIX); names are given relative to
# FIXTURES, so that both tools see and print the same ones.
set -uo pipefail
linux=$1 wine=$2 exe=$3 fixtures=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$fixtures"
# wine hands the arguments over as UTF-8 only under a UTF-8 locale.
export LC_ALL=C.UTF-8

failures=0 compared=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs both tools with the same arguments (and standard input, if any) and
# compares standard output byte for byte and the exit status. A telegram's
# bytes are the same on both; every other command writes text, whose lines
# end with CR LF on Windows.
same() {
    local stdin=${STDIN:-/dev/null}
    "$linux" "$@" <"$stdin" >"$work/linux.out" 2>"$work/linux.err"
    local linuxStatus=$?
    if [[ $1 != telegram ]]; then
        sed 's/$/\r/' "$work/linux.out" >"$work/linux.text"
        mv "$work/linux.text" "$work/linux.out"
    fi
    env -u DISPLAY "$wine" "$exe" "$@" <"$stdin" >"$work/win.out" 2>"$work/win.err"
    local winStatus=$?
    compared=$((compared + 1))
    if [[ $linuxStatus != "$winStatus" ]]; then
        fail "$*: exit status $winStatus under wine, $linuxStatus on Linux"
    elif ! cmp -s "$work/linux.out" "$work/win.out"; then
        fail "$*: output differs"
        cmp "$work/linux.out" "$work/win.out" | head -1
    else
        printf 'same  %-52s exit %s, %5s bytes, sha1 %s\n' "$*" "$linuxStatus" \
            "$(wc -c <"$work/linux.out")" "$(sha1sum <"$work/linux.out" | cut -c1-12)"
    fi
}

# Standard error of the last run under wine holds `text` (wine's own
# drivers may add lines of theirs).
winSaid() {
    grep -qF -- "$1" "$work/win.err" || fail "wine's standard error lacks '$1': $(cat "$work/win.err")"
}

for file in mixed.txt overfull.txt three-notes.txt; do
    lines=$(wc -l <"$file")
    for ((line = 1; line <= lines + 1; ++line)); do
        same telegram "$file" "$line"
    done
    same telegram "$file" 100
done
for file in check/*.txt; do
    same telegram "$file" 1
    same check "$file"
done

# -o OUT goes through the Windows writer; the file must hold what the Linux
# tool writes to standard output.
for line in 1 2; do
    "$linux" telegram mixed.txt "$line" >"$work/expected.bin"
    env -u DISPLAY "$wine" "$exe" telegram mixed.txt "$line" -o "$work/out.bin" 2>"$work/win.err" ||
        fail "telegram -o under wine: exit $?"
    compared=$((compared + 1))
    cmp -s "$work/expected.bin" "$work/out.bin" || fail "telegram mixed.txt $line -o: bytes differ"
done
[[ $(ls -A "$work" | grep -vcE '^(linux|win)\.(out|err)$|^expected\.bin$|^out\.bin$') == 0 ]] ||
    fail "something left beside OUT: $(ls -A "$work")"

# Standard input, read in binary mode: its CR LF line ends arrive as they are.
STDIN=mixed.txt same telegram - 1
STDIN=mixed.txt same telegram - 2
STDIN=check/lf-only.txt same check -

# A file name beyond the ANSI code page.
mkdir -p "$work/names"
cp mixed.txt "$work/names/Grüße Ω 日本.txt"
(cd "$work/names" && "$linux" telegram "Grüße Ω 日本.txt" 1) >"$work/expected.bin"
(cd "$work/names" && env -u DISPLAY "$wine" "$exe" telegram "Grüße Ω 日本.txt" 1) \
    >"$work/unicode.bin" 2>"$work/win.err" || fail "non-ASCII name: exit $?: $(cat "$work/win.err")"
compared=$((compared + 1))
cmp -s "$work/expected.bin" "$work/unicode.bin" || fail "non-ASCII name: bytes differ"

same --version
same telegram missing.txt 1
winSaid "korvan-tool: missing.txt: No such file or directory"
same telegram mixed.txt 101
same frobnicate
# wine lists no MIDI device here: an empty list, and no port to send to.
env -u DISPLAY "$wine" "$exe" ports >"$work/win.out" 2>"$work/win.err"
status=$?
compared=$((compared + 1))
[[ $status == 0 && ! -s $work/win.out ]] || fail "ports under wine: exit $status, $(wc -c <"$work/win.out") bytes"
winSaid "korvan-tool: no MIDI output ports"
env -u DISPLAY "$wine" "$exe" send mixed.txt 1 >"$work/win.out" 2>"$work/win.err"
status=$?
compared=$((compared + 1))
[[ $status == 4 ]] || fail "send under wine with no port: exit $status"
winSaid "korvan-tool: no MIDI output port"

# The help as Windows has it: no Linux MIDI systems or signals, the keys
# that stop a send; CR LF after every line.
env -u DISPLAY "$wine" "$exe" --help >"$work/help.txt" 2>"$work/win.err" || fail "--help under wine: exit $?"
compared=$((compared + 1))
for linuxOnly in ALSA JACK SIGINT SIGTERM sequencer; do
    ! grep -q "$linuxOnly" "$work/help.txt" || fail "the help under wine speaks of $linuxOnly"
done
grep -q 'Ctrl+C' "$work/help.txt" || fail "the help under wine does not say that Ctrl+C stops a send"
[[ $(grep -c $'\r$' "$work/help.txt") == $(wc -l <"$work/help.txt") && -s $work/help.txt ]] ||
    fail "the help's lines do not all end with CR LF"

# On a console: wine's, on a terminal that script(1) gives it, which shows
# the console's characters in UTF-8. Standard error (the range error's text,
# a file name) and standard output (the help) both show as spelled.
# The terminal's escape sequences are dropped, a step right becomes a blank.
console() {
    script -qefc "$(printf '%q ' env -u DISPLAY "$wine" "$exe" "$@")" /dev/null </dev/null 2>&1 |
        sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' >"$work/console.out"
}
console telegram overfull.txt 1
compared=$((compared + 1))
grep -aq 'korvan-tool: Fehler bei Bereichsprüfung' "$work/console.out" ||
    fail "the console shows the range error as: $(grep -a korvan-tool "$work/console.out")"
console telegram "Grüße Ω.txt" 1
compared=$((compared + 1))
grep -aq 'korvan-tool: Grüße Ω.txt: No such file or directory' "$work/console.out" ||
    fail "the console shows a missing non-ASCII name as: $(grep -a korvan-tool "$work/console.out")"
console --help
compared=$((compared + 1))
grep -aq 'Stopped by Ctrl+C or Ctrl+Break' "$work/console.out" || fail "the console shows no help: $(head -c 300 "$work/console.out")"

echo "$compared comparisons, $failures failed"
[[ $failures == 0 ]]
