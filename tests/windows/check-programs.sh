#!/usr/bin/env bash
# The Windows programs of one build, as built and as the packages hold them:
# - both are programs for the build's processor (x64: PE32+ x86-64, x86:
#   PE32 Intel 80386), and the editor's manifest names the same processor;
# - the packages' copies (package/korvan-editor-VERSION/) carry no debug
#   information and no symbol table, and name in their .gnu_debuglink the
#   file in symbols/ that keeps it, whose debug information is there;
# - the editor's resource object is rebuilt when its manifest or its icon
#   changes (asked of ninja, when the build is ninja's).
#   check-programs.sh x64|x86 BUILD_DIR EDITOR_EXE TOOL_EXE VERSION
# OBJDUMP names the toolchain's objdump.
set -uo pipefail
arch=$1 build=$2 editor=$3 tool=$4 version=$5
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
stage=$build/package/korvan-editor-$version
symbols=$build/symbols

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

case $arch in
  x64) kind='PE32+ executable' machine='x86-64' manifest='amd64' ;;
  x86) kind='PE32 executable' machine='Intel 80386' manifest='x86' ;;
  *) echo "check-programs.sh: x64 or x86, not '$arch'" >&2; exit 2 ;;
esac

for program in "$editor" "$tool" "$stage/korvan-editor.exe" "$stage/korvan-tool.exe"; do
  description=$(file -b "$program")
  echo "$program: $description"
  [[ $description == "$kind"*"$machine"* ]] || fail "$program is not a $arch program: $description"
done

# The manifest is plain text among the editor's resources.
found=$(grep -ao 'assemblyIdentity type="win32" name="OstrelMidi.KorvanTextEditor"[^>]*' "$editor" |
  grep -o 'processorArchitecture="[^"]*"')
[[ $found == "processorArchitecture=\"$manifest\"" ]] ||
  fail "the editor's manifest says $found, not processorArchitecture=\"$manifest\""

declare -A built=([korvan-editor]=$editor [korvan-tool]=$tool)
for name in korvan-editor korvan-tool; do
  shipped=$stage/$name.exe
  sections=$("$objdump" -h "$shipped")
  if grep -q ' \.debug_' <<<"$sections"; then
    fail "$shipped keeps debug information: $(grep -o '\.debug_[a-z]*' <<<"$sections" | tr '\n' ' ')"
  fi
  grep -q ' \.gnu_debuglink ' <<<"$sections" || fail "$shipped names no file of symbols"
  symbolCount=$("$objdump" -t "$shipped" 2>/dev/null | grep -c '^\[') || true
  [[ $symbolCount == 0 ]] || fail "$shipped keeps $symbolCount symbols"
  # The link holds the file's name alone, which nothing else in it spells.
  grep -aq "$name\.exe\.debug" "$shipped" || fail "$shipped does not name $name.exe.debug"
  [ -s "$symbols/$name.exe.debug" ] || fail "no $symbols/$name.exe.debug"
  "$objdump" -h "$symbols/$name.exe.debug" | grep -q ' \.debug_info ' ||
    fail "$symbols/$name.exe.debug holds no debug information"
  printf '%s: %s bytes shipped, %s bytes as built\n' "$name.exe" "$(stat -c %s "$shipped")" \
    "$(stat -c %s "${built[$name]}")"
done

if [ -f "$build/build.ninja" ]; then
  object=$(ninja -C "$build" -t targets all | sed -n 's/^\(.*korvan-editor\.rc\.[a-z]*\): .*/\1/p' | head -n1)
  if [ -z "$object" ]; then
    fail "ninja names no object of korvan-editor.rc"
  else
    inputs=$(ninja -C "$build" -t query "$object")
    for input in src/win32/korvan-editor.manifest korvan-editor.ico; do
      grep -q -- "$input\$" <<<"$inputs" || fail "$object is not rebuilt when $input changes"
    done
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "check-programs.sh: $failures failure(s)" >&2
  exit 1
fi
echo "check-programs.sh: the $arch programs are sound"
