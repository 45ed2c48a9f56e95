#!/usr/bin/env bash
# Builds the web edition with Debian's emscripten into build-web/ (the preset
# "web" of CMakePresets.json, which `emcmake cmake --preset web` or
# `cmake --preset web` alone configures as well): the site
# in build-web/site/ (static files only: the page, its style and scripts, the
# .wasm, the icons, the manifest and the service worker), and the GoogleTest
# programs of the modules that know no toolkit, which scripts/test-web.sh
# runs under node. Installs emscripten and googletest's sources when they are
# missing. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" emscripten googletest cmake ninja-build
cmake --preset web -S "$root" "$@"
cmake --build "$root/build-web" -j"${KORVAN_JOBS:-$(nproc)}"
