#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ (the preset "sanitize") and runs the whole test suite
# there through CTest. Leak checking is on; any sanitizer report fails the
# test that caused it (the test preset's environment). Extra arguments go to
# cmake's configure step.
. "$(dirname "$0")/lib.sh"
korvan_deps
cd "$root"
cmake --preset sanitize "$@"
cmake --build build-sanitize -j"$(nproc)"
ctest --preset sanitize -j2
