#!/usr/bin/env bash
# Builds the web edition with Debian's emscripten into build-web/: the site
# in build-web/site/ (static files only: the page, its style and scripts, the
# .wasm, the icons, the manifest and the service worker), and the GoogleTest
# programs of the modules that know no toolkit, which scripts/test-web.sh
# runs under node. Installs emscripten and googletest's sources when they are
# missing. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" emscripten googletest cmake ninja-build
# Debian's em++ runs its JavaScript steps (the optimiser at -O2 among them)
# with the machine's node, which finds Debian's node modules only here.
export NODE_PATH=/usr/share/nodejs
# emscripten's own node scripts expect a node without a global fetch, which
# node 18 and later have; under node the test programs read their .wasm
# from the disk, not over fetch.
emcmake cmake -S "$root" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVAN_WERROR=ON "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" "$@"
cmake --build "$root/build-web" -j"${KORVAN_JOBS:-$(nproc)}"
