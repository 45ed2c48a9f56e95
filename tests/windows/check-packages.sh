#!/usr/bin/env bash
# The Windows packages under wine, in a prefix of their own:
# - the installer, run silently (/S) per machine (an administrator's default)
#   and per user (/CurrentUser): the programs, the uninstaller beside them,
#   the Start-menu entry and the entry in the list of installed programs are
#   there; the installed korvan-tool.exe runs; the installed editor starts
#   (on a private X server: the "No MIDI devices detected." box, then the
#   window, left through File > Exit); then the uninstaller, run as the
#   system would run it (its QuietUninstallString): nothing is left, neither
#   a file under C:\ nor a registry value, compared with before the install;
# - the portable zip: unpacked anywhere, its korvan-tool.exe runs.
#   check-packages.sh SETUP_EXE PORTABLE_ZIP VERSION
# WINE and WINESERVER name wine's programs (default: wine64, wineserver).
. "$(dirname "$0")/../../scripts/lib.sh"
setup=$(realpath "$1")
portable=$(realpath "$2")
version=$3
wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
server=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
for tool in xdotool Xvfb unzip; do
  command -v "$tool" >/dev/null || { echo "check-packages.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

tmp=$(mktemp -d)
korvan_at_exit 'rm -rf "$tmp"'
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
drive=$WINEPREFIX/drive_c

# A private X server for the editor's window.
korvan_xvfb 1280x1024x24
korvan_at_exit 'WINEPREFIX=$tmp/prefix "$server" -k 2>/dev/null'

"$wine" wineboot -i >/dev/null 2>&1
"$server" -w

# What an install could leave behind: every file under C:\ but the temporary
# folders, and the software keys of both registry hives.
snapshot() {
  (cd "$drive" && find . \( -path './windows/temp' -o -path './users/*/Temp' -o -path './users/*/AppData/Local/Temp' \) -prune -o -print | sort) >"$1.files"
  "$wine" reg export 'HKEY_LOCAL_MACHINE\Software' "C:\\machine.reg" >/dev/null 2>&1
  "$wine" reg export 'HKEY_CURRENT_USER\Software' "C:\\user.reg" >/dev/null 2>&1
  "$server" -w
  # Wine's audio stack lists its devices under MMDevices the first time a
  # program opens winmm (the editor does): that is wine's, not ours.
  cat "$drive/machine.reg" "$drive/user.reg" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' |
    awk '/^\[/ { skip = index($0, "\\CurrentVersion\\MMDevices") > 0 } !skip' >"$1.reg"
  rm -f "$drive/machine.reg" "$drive/user.reg"
}

# Runs a Windows program and waits for every process it started.
run() {
  "$wine" "$@"
  local status=$?
  "$server" -w
  return $status
}

# Waits (thirty seconds at the most) for a visible window whose name matches
# $1; prints its id.
window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Starts the editor at $1 (a Unix path): the box that says that there is no
# MIDI device comes first, Enter answers it, the window shows with its title,
# and File > Exit ends the program.
start_editor() {
  "$wine" "$1" >"$tmp/editor.log" 2>&1 &
  local editor=$! box main
  if box=$(window '^Information$'); then
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return
    if main=$(window "^Ostrel-midi Korvan Text Editor  V$version\$"); then
      xdotool windowactivate --sync "$main" 2>/dev/null || true
      xdotool key alt+f
      sleep 0.3
      xdotool key x
    else
      fail "$1: no window with the title after the box"
    fi
  else
    fail "$1: no \"No MIDI devices detected.\" box at start-up"
  fi
  for _ in $(seq 150); do
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$editor" 2>/dev/null; then
    fail "$1: still running after File > Exit"
    kill "$editor" 2>/dev/null || true
  fi
  wait "$editor" 2>/dev/null || true
  "$server" -w
}

# $1: the install mode's command-line switch; $2, $3: the program folder and
# Start-menu folder that mode uses (Unix paths); $4: its registry root.
check_mode() {
  local switch=$1 folder=$2 menu=$3 root=$4
  local key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvanTextEditor"
  snapshot "$tmp/before"
  run "$setup" /S "$switch" || fail "$switch: the installer exited $?"
  for file in korvan-editor.exe korvan-tool.exe uninstall.exe README.txt; do
    [ -f "$folder/$file" ] || fail "$switch: $folder/$file was not installed"
  done
  [ -f "$menu/Korvan Text Editor.lnk" ] || fail "$switch: no Start-menu entry in $menu"
  "$wine" reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *$version\$" ||
    fail "$switch: no installed-programs entry for $version under $root"

  local out
  out=$(run "$folder/korvan-tool.exe" --version 2>&1 | tr -d '\r') || fail "$switch: korvan-tool.exe --version exited $?"
  [[ $out == *"$version"* ]] || fail "$switch: the installed korvan-tool.exe said '$out'"
  start_editor "$folder/korvan-editor.exe"

  local uninstall
  uninstall=$("$wine" reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_SZ *//p')
  [[ $uninstall == *'uninstall.exe" /'*' /S' ]] || fail "$switch: QuietUninstallString is '$uninstall'"
  # As the system runs it: the program, then its arguments.
  local program=${uninstall#\"}
  program=${program%%\"*}
  local -a args
  read -r -a args <<<"${uninstall##*\" }"
  run "$program" "${args[@]}" || fail "$switch: the uninstaller exited $?"

  snapshot "$tmp/after"
  diff -u "$tmp/before.files" "$tmp/after.files" >&2 || fail "$switch: files were left behind or removed"
  diff -u "$tmp/before.reg" "$tmp/after.reg" >&2 || fail "$switch: registry values were left behind or removed"
}

check_mode /AllUsers "$drive/Program Files/Korvan Text Editor" \
  "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" HKLM
user=$(ls "$drive/users" | grep -v -x -e Public -e 'All Users' | head -n1)
check_mode /CurrentUser "$drive/users/$user/AppData/Local/Programs/Korvan Text Editor" \
  "$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" HKCU

# The portable zip: one folder, run from wherever it was unpacked.
mkdir "$tmp/portable"
unzip -q "$portable" -d "$tmp/portable"
unpacked="$tmp/portable/korvan-editor-$version"
for file in korvan-editor.exe korvan-tool.exe README.txt; do
  [ -f "$unpacked/$file" ] || fail "the portable zip lacks korvan-editor-$version/$file"
done
out=$(run "$unpacked/korvan-tool.exe" --version 2>&1 | tr -d '\r') || fail "portable korvan-tool.exe --version exited $?"
[[ $out == *"$version"* ]] || fail "the portable korvan-tool.exe said '$out'"

if [ "$failures" -gt 0 ]; then
  echo "check-packages.sh: $failures failure(s)" >&2
  exit 1
fi
echo "check-packages.sh: the installer (per machine and per user), the uninstaller and the portable zip are sound"
