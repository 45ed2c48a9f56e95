#!/usr/bin/env bash
# Installs what building and running the editor need (and nothing for the
# tests), builds the editor alone, and starts it. The build of the tests
# (build/, scripts/build.sh) is used when it is there; otherwise the editor
# is built in build-editor/ without the tests (the preset "editor").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --editor
build=$root/build
if [ ! -f "$build/CMakeCache.txt" ]; then
  build=$root/build-editor
  cmake --preset editor -S "$root"
fi
cmake --build "$build" --target korvan-editor
exec "$build/src/ui/korvan-editor" "$@"
