#!/usr/bin/env bash
# Configures and builds the project into build/ (the preset "default" of
# CMakePresets.json; warnings are errors). Extra arguments go to cmake's
# configure step.
. "$(dirname "$0")/lib.sh"
korvan_deps
cmake --preset default -S "$root" "$@"
cmake --build "$root/build" -j"$(nproc)"
