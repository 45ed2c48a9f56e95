# What the project's scripts share; sourced, never run:
#   . "$(dirname "$0")/lib.sh"            (from scripts/)
# It sets the shell's strict mode and `root` (the project's root), and gives
#   korvan_deps [PACKAGE...]   install what is missing (scripts/install-deps.sh)
#   korvan_xvfb WxHxD          start a private X server, export DISPLAY
#   korvan_started PID         stop PID when the script ends
#   korvan_started_first PID   the same, but before all the others
#   korvan_at_exit COMMAND     run COMMAND when the script ends
#   korvan_stop PID            stop PID now: SIGTERM, SIGKILL after 20 s
# What was started is stopped in the reverse order, on any exit.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

korvan_deps() {
  "$root/scripts/install-deps.sh" "$@"
}

# SIGTERM, and SIGKILL only after 20 s: a JACK server killed outright keeps
# its slot in JACK's server registry, and a wine server its prefix's lock.
korvan_stop() {
  [ -n "${1:-}" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  local i
  for ((i = 0; i < 200; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

_korvan_first=()
_korvan_exit=()
_korvan_run_exit() {
  local status=$? i
  for ((i = ${#_korvan_first[@]} - 1; i >= 0; i--)); do
    eval "${_korvan_first[i]}" || true
  done
  for ((i = ${#_korvan_exit[@]} - 1; i >= 0; i--)); do
    eval "${_korvan_exit[i]}" || true
  done
  _korvan_first=()
  _korvan_exit=()
  return $status
}
trap _korvan_run_exit EXIT

korvan_at_exit() {
  _korvan_exit+=("$1")
}

korvan_started() {
  korvan_at_exit "korvan_stop $1"
}

korvan_started_first() {
  _korvan_first+=("korvan_stop $1")
}

# The X server picks a display that is free and tells us which (-displayfd):
# no scanning for an unused number, no race with another script doing the
# same. Returns once the server accepts connections.
korvan_xvfb() {
  local screen=${1:-1024x768x24} file
  file=$(mktemp)
  Xvfb -displayfd 9 -screen 0 "$screen" -nolisten tcp 9>"$file" >/dev/null 2>&1 &
  local pid=$!
  korvan_started "$pid"
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$file" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  local number
  number=$(tr -dc '0-9' <"$file")
  rm -f "$file"
  [ -n "$number" ] || { echo "${0##*/}: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}
