#!/usr/bin/env bash
# Runs a Qt test program on a private Xvfb server with a window manager
# (openbox) that draws a frame around each window, and stops both afterwards.
#   on-desktop.sh WxHxD PROGRAM [ARGUMENTS...]
# The program sees KORVAN_EXPECT_FRAME=1 and QT_QPA_PLATFORM=xcb; a scale is
# given through the environment (QT_SCALE_FACTOR).
. "$(dirname "$0")/../../scripts/lib.sh"
screen=$1
shift
command -v openbox >/dev/null || { echo "on-desktop.sh: openbox is missing (scripts/install-deps.sh)" >&2; exit 1; }
korvan_xvfb "$screen"
home=$(mktemp -d)
korvan_at_exit 'rm -rf "$home"'
# The window manager's own settings stay out of the user's folder.
HOME=$home XDG_CONFIG_HOME=$home openbox >/dev/null 2>&1 &
korvan_started $!
# Once it manages the screen, it has set the root window's _NET_SUPPORTING_WM_CHECK.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
# Under AddressSanitizer with its strict string checks: libxkbcommon-x11
# hands strndup key names from the X server's reply that end at the reply's
# edge with no NUL, and the interceptor then checks the whole length asked
# for, past the reply: a report in that library at the first connection,
# before any code of ours runs. The placement tests leave strndup to it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
KORVAN_EXPECT_FRAME=1 QT_QPA_PLATFORM=xcb "$@"
