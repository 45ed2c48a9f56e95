#!/usr/bin/env bash
# The editor's own command line on a machine with no display: --help and
# --version print and exit 0, a wrong argument gets one line on standard
# error and exit 1, and none of them reaches for a display.
#   command-line.sh EDITOR VERSION
set -uo pipefail
editor=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
# expect STATUS STDOUT-PATTERN STDERR-PATTERN ARGUMENT...: each pattern an
# extended regular expression for the whole stream ('' for an empty one).
expect() {
  local status=$1 out=$2 err=$3
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$editor" "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  local problem=
  [ "$got" -eq "$status" ] || problem="exit $got, not $status"
  if [ -z "$out" ]; then [ ! -s "$tmp/out" ] || problem+="; standard output not empty"
  else grep -Ezq "^$out\$" "$tmp/out" || problem+="; standard output differs"; fi
  if [ -z "$err" ]; then [ ! -s "$tmp/err" ] || problem+="; standard error not empty"
  else grep -Ezq "^$err\$" "$tmp/err" || problem+="; standard error differs"; fi
  if [ -n "$problem" ]; then
    echo "FAIL: korvan-editor $*: $problem" >&2
    sed 's/^/  out: /' "$tmp/out" >&2
    sed 's/^/  err: /' "$tmp/err" >&2
    failures=$((failures + 1))
  fi
}

usage='Usage: korvan-editor \[--\] \[FILE\]
.*  FILE           a line file to load at start-up
.*  -h, --help     .*
.*-v, --version  .*
'
expect 0 "$usage" '' --help
expect 0 "$usage" '' -h
expect 0 "$usage" '' -platform offscreen --help
expect 0 "korvan-editor $version
" '' --version
expect 0 "korvan-editor $version
" '' -v
expect 1 '' "korvan-editor: unknown option '-x\\.txt'; to open a file of that name, write 'korvan-editor -- -x\\.txt' or 'korvan-editor \\./-x\\.txt'
" -x.txt
expect 1 '' "korvan-editor: one file at a time: 'b\\.txt' follows 'a\\.txt'
" a.txt b.txt

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "command line checks passed"
