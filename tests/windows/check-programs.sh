#!/usr/bin/env bash
# The Windows programs of one build, as built and as the packages hold them:
# - both are programs for the build's processor (x64: PE32+ x86-64, x86:
#   PE32 Intel 80386), and the editor's manifest names the same processor;
# - the packages' copies (package/korvan-editor-VERSION/) carry no debug
#   information and no symbol table, and name in their .gnu_debuglink the
#   file in symbols/ that keeps it, whose debug information is there;
# - the editor's resource object is rebuilt when its manifest or its icon
#   changes (asked of ninja, when the build is ninja's);
# - every program, the installer too (SETUP_EXE, when given), starts on
#   Windows 7 SP1: it asks for no newer Windows in its header, and imports
#   nothing that Windows 7's system DLLs lack (windows7-lacks.txt);
# - every program says what it is: its version resource (read by
#   versioninfo.py) gives the release's version, the product, the publisher
#   and the program's own description and file name.
#   check-programs.sh x64|x86 BUILD_DIR EDITOR_EXE TOOL_EXE VERSION [SETUP_EXE]
# OBJDUMP names the toolchain's objdump.
set -uo pipefail
arch=$1 build=$2 editor=$3 tool=$4 version=$5 setup=${6:-}
here=$(dirname "$0")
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

# Windows 7 SP1 is Windows 6.1: a program whose header asks for more does
# not start there.
# $1: the program; prints "DLL FUNCTION" for each of its imports.
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^$/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+  [^ ]+$/ { print dll, $3 }'
}
# The DLLs and functions of windows7-lacks.txt, as patterns for a case: a
# line's DLL (which may end in *) and its function (or * for them all).
mapfile -t lacks < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/windows7-lacks.txt" |
  awk '{ print tolower($1) " " $2 }')
[ ${#lacks[@]} -gt 0 ] || fail "windows7-lacks.txt lists nothing"
programs=("$editor" "$tool" "$stage/korvan-editor.exe" "$stage/korvan-tool.exe")
[ -z "$setup" ] || programs+=("$setup")
for program in "${programs[@]}"; do
  header=$("$objdump" -p "$program")
  for field in OSystem Subsystem; do
    major=$(sed -n "s/^Major${field}Version[[:space:]]*//p" <<<"$header")
    minor=$(sed -n "s/^Minor${field}Version[[:space:]]*//p" <<<"$header")
    if [ -z "$major" ] || [ $((major * 100 + minor)) -gt 601 ]; then
      fail "$program asks for Windows ${major:-?}.${minor:-?} (its ${field} version): Windows 7 is 6.1"
    fi
  done
  list=$(imports "$program")
  [ -n "$list" ] || fail "$program: objdump lists no imports"
  while read -r dll function; do
    for line in "${lacks[@]}"; do
      # Patterns, as windows7-lacks.txt spells them.
      # shellcheck disable=SC2053
      if [[ $dll == ${line%% *} ]] && [[ ${line#* } == '*' || $function == "${line#* }" ]]; then
        fail "$program imports $function from $dll, which Windows 7 lacks"
      fi
    done
  done <<<"$list"
done

# The version resource: FixedFileVersion is the release's numbers, four of
# them (1.0a: 1.0.0.0), the texts the release as spelled.
numbers=${version%%[!0-9.]*}
IFS=. read -r -a quad <<<"$numbers"
while [ ${#quad[@]} -lt 4 ]; do quad+=(0); done
fixed=$(IFS=.; echo "${quad[*]:0:4}")
# $1: the program; $2: its description; $3: its file name.
says_what_it_is() {
  local info
  if ! info=$(python3 "$here/versioninfo.py" "$1"); then
    fail "$1 has no version resource"
    return
  fi
  local -A want=([FixedFileVersion]=$fixed [FixedProductVersion]=$fixed [FileVersion]=$version
    [ProductVersion]=$version [ProductName]='Korvan Text Editor' [CompanyName]=Ostrel-midi
    [FileDescription]=$2 [OriginalFilename]=$3)
  local key got
  for key in "${!want[@]}"; do
    got=$(sed -n "s/^$key=//p" <<<"$info")
    [[ $got == "${want[$key]}" ]] || fail "$1: its $key is '$got', not '${want[$key]}'"
  done
}
for program in "$editor" "$stage/korvan-editor.exe"; do
  says_what_it_is "$program" 'Korvan Text Editor' korvan-editor.exe
done
for program in "$tool" "$stage/korvan-tool.exe"; do
  says_what_it_is "$program" 'Korvan Text Editor command-line tool' korvan-tool.exe
done
[ -z "$setup" ] || says_what_it_is "$setup" 'Korvan Text Editor Setup' "$(basename "$setup")"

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
