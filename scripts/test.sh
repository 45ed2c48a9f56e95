#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest.
. "$(dirname "$0")/lib.sh"
"$root/scripts/build.sh"
cd "$root"
ctest --preset default -j2
