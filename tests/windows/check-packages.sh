#!/usr/bin/env bash
# The Windows packages under wine, in a prefix of their own, on 64-bit
# Windows (ARCH x64, a 64-bit prefix) or 32-bit Windows (x86, WINEARCH=win32):
# - the installer, run silently (/S) per machine (an administrator's default)
#   and per user (/CurrentUser): the programs of the machine's processor, the
#   uninstaller beside them, the Start-menu entry (which starts the editor in
#   the user's profile) and the entry in the list of installed programs, with
#   its publisher, are there; the installed korvan-tool.exe runs; the editor
#   starts from its Start-menu entry (on a private X server: the "No MIDI
#   devices detected." box, then the window, left through File > Exit); then
#   the uninstaller, run as the system would run it (its
#   QuietUninstallString): nothing is left, neither a file under C:\ nor a
#   registry value, compared with before the install;
# - both kinds at once: the second one's Start-menu entry and installed-
#   programs line say which they are, so that the menu shows no two alike;
# - the installer's own page, as a user answers it: "Install just for me"
#   installs per user;
# - the portable zip: unpacked anywhere, its korvan-tool.exe runs.
#   check-packages.sh SETUP_EXE PORTABLE_ZIP VERSION x64|x86
# WINE and WINESERVER name wine's programs (default: wine64, wineserver),
# WINEARCH the prefix's kind.
. "$(dirname "$0")/../../scripts/lib.sh"
setup=$(realpath "$1")
portable=$(realpath "$2")
version=$3
arch=$4
case $arch in
  x64) kind='PE32+ executable' machine='x86-64' ;;
  x86) kind='PE32 executable' machine='Intel 80386' ;;
  *) echo "check-packages.sh: x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
server=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
for tool in xdotool Xvfb unzip file strings; do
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

# Starts the editor through its Start-menu entry $1 (a Unix path), as the
# shell does: the box that says that there is no MIDI device comes first,
# Enter answers it, the window shows with its title, and File > Exit ends the
# program.
start_editor() {
  "$wine" start /wait /unix "$1" >"$tmp/editor.log" 2>&1 &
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

# The programs of the machine's processor: $1 is the folder, $2 the mode.
right_programs() {
  local program description
  for program in korvan-editor.exe korvan-tool.exe; do
    description=$(file -b "$1/$program")
    [[ $description == "$kind"*"$machine"* ]] || fail "$2: $program is no $arch program: $description"
  done
}

# The value $2 of the program's uninstall key under the registry root $1, or
# nothing.
value() {
  "$wine" reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvanTextEditor" /v "$2" \
    2>/dev/null | tr -d '\r' | sed -n 's/.*REG_[A-Z_]* *//p'
}

# Runs the uninstaller of the install under the registry root $1 as the system
# runs it (its QuietUninstallString: the program, then its arguments).
uninstall() {
  local line program
  line=$(value "$1" QuietUninstallString)
  [[ $line == *'uninstall.exe" /'*' /S' ]] || fail "$1: QuietUninstallString is '$line'"
  program=${line#\"}
  program=${program%%\"*}
  local -a args
  read -r -a args <<<"${line##*\" }"
  run "$program" "${args[@]}" || fail "$1: the uninstaller exited $?"
}

# $1: the install mode's command-line switch; $2, $3: the program folder and
# Start-menu folder that mode uses (Unix paths); $4: its registry root.
check_mode() {
  local switch=$1 folder=$2 menu=$3 root=$4
  snapshot "$tmp/before"
  run "$setup" /S "$switch" || fail "$switch: the installer exited $?"
  for file in korvan-editor.exe korvan-tool.exe uninstall.exe README.txt; do
    [ -f "$folder/$file" ] || fail "$switch: $folder/$file was not installed"
  done
  right_programs "$folder" "$switch"
  local entry="$menu/Korvan Text Editor.lnk"
  if [ -f "$entry" ]; then
    # The entry's strings: its working folder is the user's profile.
    strings -el "$entry" | grep -qx '%USERPROFILE%' ||
      fail "$switch: the Start-menu entry does not start in the user's profile: $(strings -el "$entry" | tr '\n' '|')"
  else
    fail "$switch: no Start-menu entry in $menu"
  fi
  [[ $(value "$root" DisplayVersion) == "$version" ]] ||
    fail "$switch: no installed-programs entry for $version under $root"
  [[ $(value "$root" DisplayName) == "Korvan Text Editor" ]] ||
    fail "$switch: the installed-programs entry is named '$(value "$root" DisplayName)'"
  [[ $(value "$root" Publisher) == "Ostrel-midi" ]] ||
    fail "$switch: the installed-programs entry names the publisher '$(value "$root" Publisher)'"

  local out
  out=$(run "$folder/korvan-tool.exe" --version 2>&1 | tr -d '\r') || fail "$switch: korvan-tool.exe --version exited $?"
  [[ $out == *"$version"* ]] || fail "$switch: the installed korvan-tool.exe said '$out'"
  [ ! -f "$entry" ] || start_editor "$entry"

  uninstall "$root"
  snapshot "$tmp/after"
  diff -u "$tmp/before.files" "$tmp/after.files" >&2 || fail "$switch: files were left behind or removed"
  diff -u "$tmp/before.reg" "$tmp/after.reg" >&2 || fail "$switch: registry values were left behind or removed"
}

machine_folder="$drive/Program Files/Korvan Text Editor"
machine_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
check_mode /AllUsers "$machine_folder" "$machine_menu" HKLM
user=$(ls "$drive/users" | grep -v -x -e Public -e 'All Users' | head -n1)
user_folder="$drive/users/$user/AppData/Local/Programs/Korvan Text Editor"
user_menu="$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
check_mode /CurrentUser "$user_folder" "$user_menu" HKCU

# Both kinds: the Start menu merges the two folders, and the programs' list
# the two roots; the second install, either way round, says which it is.
# $1, $2: the switches in the order of install; $3: the root of the second;
# $4, $5: the menu folder and the entry's name of the second.
check_both() {
  snapshot "$tmp/before"
  run "$setup" /S "$1" || fail "both: the installer ($1) exited $?"
  run "$setup" /S "$2" || fail "both: the installer ($2) exited $?"
  [ -f "$machine_menu/Korvan Text Editor.lnk" ] || [ -f "$user_menu/Korvan Text Editor.lnk" ] ||
    fail "both: neither entry is named 'Korvan Text Editor'"
  [ -f "$machine_menu/Korvan Text Editor.lnk" ] && [ -f "$user_menu/Korvan Text Editor.lnk" ] &&
    fail "both: two Start-menu entries named 'Korvan Text Editor'"
  [ -f "$4/$5.lnk" ] || fail "both: the entry of $2 is not '$5': $(ls "$4")"
  [[ $(value "$3" DisplayName) == "$5" ]] ||
    fail "both: the installed-programs entry of $2 is named '$(value "$3" DisplayName)'"
  right_programs "$user_folder" both
  right_programs "$machine_folder" both
  uninstall HKCU
  uninstall HKLM
  snapshot "$tmp/after"
  diff -u "$tmp/before.files" "$tmp/after.files" >&2 || fail "both: files were left behind or removed"
  diff -u "$tmp/before.reg" "$tmp/after.reg" >&2 || fail "both: registry values were left behind or removed"
}
check_both /AllUsers /CurrentUser HKCU "$user_menu" "Korvan Text Editor (just for me)"
check_both /CurrentUser /AllUsers HKLM "$machine_menu" "Korvan Text Editor (all users)"

# The choice as a user makes it: the installer's first page offers both
# kinds; "Install just for me", then Next, Install and Close install per user.
snapshot "$tmp/before"
"$wine" "$setup" >"$tmp/setup.log" 2>&1 &
installer=$!
if page=$(window "^Korvan Text Editor $version Setup"); then
  xdotool windowactivate --sync "$page" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$page")"
  # The second choice, in the page's layout at 96 DPI.
  xdotool mousemove $((X + 58)) $((Y + 194)) click 1
  sleep 0.5
  xdotool key Return # Next: the folder
  sleep 1
  xdotool key Return # Install
  for _ in $(seq 100); do
    [ -f "$user_folder/uninstall.exe" ] && break
    sleep 0.2
  done
  sleep 1
  xdotool key Return # Close
else
  fail "the installer shows no window"
fi
for _ in $(seq 150); do
  kill -0 "$installer" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$installer" 2>/dev/null; then
  fail "the installer still runs after Close"
  kill "$installer" 2>/dev/null || true
fi
wait "$installer" 2>/dev/null || true
"$server" -w
[ -f "$user_folder/korvan-editor.exe" ] || fail "the choice 'just for me' did not install into $user_folder"
[ ! -d "$machine_folder" ] || fail "the choice 'just for me' installed into $machine_folder"
[[ $(value HKCU InstallMode) == CurrentUser ]] || fail "the choice 'just for me' left no per-user entry"
right_programs "$user_folder" "the page"
uninstall HKCU
snapshot "$tmp/after"
diff -u "$tmp/before.files" "$tmp/after.files" >&2 || fail "the page: files were left behind or removed"
diff -u "$tmp/before.reg" "$tmp/after.reg" >&2 || fail "the page: registry values were left behind or removed"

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
