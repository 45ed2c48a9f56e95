#!/usr/bin/env bash
# Builds the web edition (scripts/build-web.sh) and runs the GoogleTest
# programs of the modules that know no toolkit under node, as the Linux
# build runs them natively and the Windows build under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build-web.sh"
cd "$root/build-web"
ctest --output-on-failure -j"${KORVAN_JOBS:-$(nproc)}"
