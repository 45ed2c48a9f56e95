#!/usr/bin/env bash
# The web edition's proof: builds it (scripts/build-web.sh), runs the
# GoogleTest programs of the modules that know no toolkit under node (as the
# Linux build runs them natively and the Windows build under wine), then the
# end-to-end tests in Debian's headless Chromium, driven by playwright-core
# (pinned in tests/web/package-lock.json) over a scripted MIDIAccess. Those
# compare what the page sends with the Linux korvan-tool's telegram of the
# same line, so that target is built too (in build/, or KORVAN_BUILD_DIR);
# and the shared window suite on the site's page (tests/web/window.test.js).
# Lints the page's scripts (ESLint, pinned there too) and runs their unit
# tests under node:test. Installs chromium and npm when they are missing. With
# KORVAN_WEB_SCREENSHOT=FILE the window is also saved as a picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KORVAN_JOBS:-$(nproc)}

"$root/scripts/build-web.sh"
(cd "$root" && ctest --preset web -j"$jobs")

host=${KORVAN_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
cmake --preset default -S "$root" -B "$host"
cmake --build "$host" --target korvan-tool korvan-write-pictures -j"$jobs"

"$root/scripts/install-deps.sh" chromium
command -v npm >/dev/null || "$root/scripts/install-deps.sh" npm
(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
# The page's scripts linted; then the pure functions' unit tests
# (tests/web/unit) and the end-to-end tests, all under node --test.
(cd "$root" && tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs \
  src/web/site src/midihost/webmidi tests/web)
KORVAN_TOOL="$host/src/tool/korvan-tool" node --test "$root/tests/web/"
