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
# - while the editor runs (per machine): an update (the installer again, /S)
#   and the silent uninstaller change nothing and exit 2; the uninstaller run
#   as a user runs it asks to close the editor, and Retry, once it is closed,
#   removes everything;
# - the installer and the uninstaller say what they are (their version
#   resource), and the entry gives the installed size (EstimatedSize: the
#   programs of one processor);
# - what the programs leave (the remembered port, the folder of kept
#   copies) goes with the last install; kept copies that are still there
#   stay after a silent uninstall, which cannot ask;
# - on a Windows older than 7 SP1 (wine as Vista) the installer installs
#   nothing and exits 3; as Windows 7 SP1 it installs;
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
for tool in xdotool Xvfb unzip file strings python3; do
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

# Runs a Windows program and waits for every process it started (unless
# no_wait is set, while the editor runs: then for the program alone).
run() {
  "$wine" "$@"
  local status=$?
  [ -n "${no_wait:-}" ] || "$server" -w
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
exit_editor() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key alt+f
  sleep 0.3
  xdotool key x
}
# $2, when given, is called with the window's id instead, and ends the editor.
start_editor() {
  "$wine" start /wait /unix "$1" >"$tmp/editor.log" 2>&1 &
  local editor=$! box main
  if box=$(window '^Information$'); then
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return
    if main=$(window "^Ostrel-midi Korvan Text Editor  V$version\$"); then
      if [ -n "${2:-}" ]; then
        "$2" "$main"
      else
        exit_editor "$main"
      fi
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
# runs it: its QuietUninstallString as a command line, as it stands (the last
# argument, _?=FOLDER, takes the rest of the line unquoted); $2 is the exit
# status it must give (0 unless said).
uninstall() {
  local line status=0
  line=$(value "$1" QuietUninstallString) || true
  [[ $line == '"'*'uninstall.exe" /'*' /S _?='* ]] || fail "$1: QuietUninstallString is '$line'"
  printf '@%s\r\n' "$line" >"$drive/windows/temp/korvan-uninstall.bat"
  run cmd /c 'C:\windows\temp\korvan-uninstall.bat' || status=$?
  [ "$status" = "${2:-0}" ] || fail "$1: the uninstaller exited $status, not ${2:-0}"
}

# What the programs leave in the user's profile: the remembered port and the
# folder of kept copies ($1: a file to leave in it, or nothing).
program_leftovers() {
  "$wine" reg add 'HKCU\Software\Ostrel-midi\Korvan Text Editor' /v Port /d 'Some Port' /f >/dev/null 2>&1
  mkdir -p "$kept"
  [ -z "${1:-}" ] || echo kept >"$kept/$1"
}
has_port_key() {
  "$wine" reg query 'HKCU\Software\Ostrel-midi\Korvan Text Editor' >/dev/null 2>&1
}

# The version resource of the installer and of the uninstaller it wrote ($1).
says_what_it_is() {
  local info key
  info=$(python3 "$(dirname "$0")/versioninfo.py" "$1") || { fail "$1 has no version resource"; return; }
  for key in "ProductName=Korvan Text Editor" "ProductVersion=$version" "CompanyName=Ostrel-midi" \
    "FileDescription=Korvan Text Editor Setup"; do
    grep -qxF "$key" <<<"$info" || fail "$1: its version resource lacks $key: $(tr '\n' '|' <<<"$info")"
  done
}

# The entry's EstimatedSize (KiB) is what the installed programs and README
# take: one processor's programs, not both.
estimated_size() {
  local size files
  size=$(value "$1" EstimatedSize) || true
  size=$((${size:-0}))
  files=$((($(stat -c %s "$2/korvan-editor.exe" "$2/korvan-tool.exe" "$2/README.txt" | paste -sd+)) / 1024))
  [ $((size - files)) -le 4 ] && [ $((files - size)) -le 4 ] ||
    fail "$1: EstimatedSize is $size KiB, the installed files $files KiB"
}

# While the editor (window $1) runs from the per-machine install: the
# installer again and the silent uninstaller change nothing and exit 2; the
# uninstaller as the Programs list starts it asks to close the editor, which
# is then closed, and Retry goes on and removes everything.
while_running() {
  local main=$1 status file no_wait=1
  status=0
  run "$setup" /S /AllUsers || status=$?
  [ "$status" = 2 ] || fail "running: an update exited $status, not 2"
  uninstall HKLM 2
  for file in korvan-editor.exe korvan-tool.exe uninstall.exe README.txt; do
    [ -f "$machine_folder/$file" ] || fail "running: $file went while the editor ran"
  done
  [ -f "$machine_menu/Korvan Text Editor.lnk" ] || fail "running: the Start-menu entry went while the editor ran"
  [[ $(value HKLM DisplayName) == "Korvan Text Editor" ]] ||
    fail "running: the installed-programs entry went while the editor ran"

  local line program page box=
  line=$(value HKLM UninstallString) || true
  program=${line#\"}
  program=${program%%\"*}
  "$wine" "$program" /AllUsers >"$tmp/uninstall.log" 2>&1 &
  local uninstaller=$!
  if page=$(window "^Korvan Text Editor $version Uninstall"); then
    xdotool windowactivate --sync "$page" 2>/dev/null || true
    xdotool key Return # Uninstall
    for _ in $(seq 100); do
      box=$(xdotool search --onlyvisible --name "^Korvan Text Editor $version Uninstall" 2>/dev/null |
        grep -vx "$page" | head -n1) || true
      [ -n "$box" ] && break
      sleep 0.2
    done
  fi
  if [ -n "$box" ]; then
    [ -f "$machine_folder/korvan-editor.exe" ] || fail "running: the editor went before the box asked"
    # The user closes the editor (its close box: WM_CLOSE).
    "$wine" taskkill /im korvan-editor.exe >/dev/null 2>&1 || true
    # start_editor's process, which ends with the editor.
    for _ in $(seq 100); do
      kill -0 "$editor" 2>/dev/null || break
      sleep 0.2
    done
    kill -0 "$editor" 2>/dev/null && fail "running: the editor did not close"
    # Retry; the program's file may take a moment to be free after its
    # process ended, and then the box asks again.
    local try
    for try in 1 2 3 4 5; do
      xdotool windowactivate --sync "$box" 2>/dev/null || true
      xdotool windowfocus --sync "$box" 2>/dev/null || true
      xdotool key Return # Retry
      sleep 1
      [ -f "$machine_folder/korvan-editor.exe" ] || break
      box=$(xdotool search --onlyvisible --name "^Korvan Text Editor $version Uninstall" 2>/dev/null |
        grep -vx "$page" | head -n1) || true
      [ -n "$box" ] || break
    done
    for _ in $(seq 100); do
      [ -f "$machine_folder/korvan-editor.exe" ] || break
      sleep 0.2
    done
    sleep 1
    xdotool windowactivate --sync "$page" 2>/dev/null || true
    xdotool windowfocus --sync "$page" 2>/dev/null || true
    xdotool key Return # Close
  else
    fail "running: the uninstaller did not ask to close the editor"
    exit_editor "$main"
  fi
  for _ in $(seq 100); do
    kill -0 "$uninstaller" 2>/dev/null || break
    sleep 0.2
  done
  kill "$uninstaller" 2>/dev/null || true
  wait "$uninstaller" 2>/dev/null || true
  if ! timeout 30 "$server" -w; then
    fail "running: the uninstaller still runs after Close"
    "$server" -k 2>/dev/null || true
  fi
  [ ! -e "$machine_folder" ] || fail "running: after Retry $(ls "$machine_folder" | tr '\n' ' ')is left"
  [ -z "$(value HKLM DisplayName)" ] || fail "running: after Retry the installed-programs entry is left"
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

  estimated_size "$root" "$folder"
  says_what_it_is "$folder/uninstall.exe"

  local out
  out=$(run "$folder/korvan-tool.exe" --version 2>&1 | tr -d '\r') || fail "$switch: korvan-tool.exe --version exited $?"
  [[ $out == *"$version"* ]] || fail "$switch: the installed korvan-tool.exe said '$out'"
  if [ "$switch" = /AllUsers ]; then
    # What the editor left goes with the uninstall (here the one that asked).
    program_leftovers
    [ ! -f "$entry" ] || start_editor "$entry" while_running
  else
    # A kept copy that is still there stays: /S cannot ask.
    program_leftovers unfinished.kpt
    [ ! -f "$entry" ] || start_editor "$entry"
    uninstall "$root"
    [ -f "$kept/unfinished.kpt" ] || fail "$switch: the silent uninstaller removed a kept copy"
    rm -rf "$local_data/korvan"
  fi
  has_port_key && fail "$switch: the remembered port is left"
  [ ! -e "$kept" ] || fail "$switch: the folder of kept copies is left"
  snapshot "$tmp/after"
  diff -u "$tmp/before.files" "$tmp/after.files" >&2 || fail "$switch: files were left behind or removed"
  diff -u "$tmp/before.reg" "$tmp/after.reg" >&2 || fail "$switch: registry values were left behind or removed"
}

machine_folder="$drive/Program Files/Korvan Text Editor"
machine_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
user=$(ls "$drive/users" | grep -v -x -e Public -e 'All Users' | head -n1)
user_folder="$drive/users/$user/AppData/Local/Programs/Korvan Text Editor"
user_menu="$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
local_data="$drive/users/$user/AppData/Local"
kept="$local_data/korvan/kept-copies"

# An older Windows than 7 SP1 is refused with a sentence (/S: exit status 3),
# and nothing is installed; Windows 7 SP1 is not (the per-machine install).
says_what_it_is "$setup"
"$wine" reg add 'HKCU\Software\Wine' /v Version /d vista /f >/dev/null 2>&1
status=0
run "$setup" /S /AllUsers || status=$?
[ "$status" = 3 ] || fail "as Windows Vista: the installer exited $status, not 3"
[ ! -e "$machine_folder" ] || fail "as Windows Vista: the installer installed"
[ -z "$(value HKLM DisplayName)" ] || fail "as Windows Vista: the installer made an entry"
"$wine" reg add 'HKCU\Software\Wine' /v Version /d win7 /f >/dev/null 2>&1
check_mode /AllUsers "$machine_folder" "$machine_menu" HKLM
"$wine" reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1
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
  # Both use the remembered port: it goes with the second uninstall alone.
  program_leftovers
  uninstall "$3"
  has_port_key || fail "both: the remembered port went while the other install remains"
  [ -d "$kept" ] || fail "both: the folder of kept copies went while the other install remains"
  if [ "$3" = HKCU ]; then uninstall HKLM; else uninstall HKCU; fi
  has_port_key && fail "both: the remembered port is left after both uninstalls"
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
