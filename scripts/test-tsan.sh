#!/usr/bin/env bash
# Builds the project with ThreadSanitizer into build-tsan/ and runs the MIDI
# tests there: the unit tests of the MIDI system and its back ends, and the
# window's end-to-end tests, which start a JACK server of their own and run
# in a /dev/shm of their own (tests/e2e/isolated.sh). Any report ends the program
# that made it, so the test fails. Qt and libjack are not instrumented; the
# few reports that stem from them alone are suppressed, each with its reason,
# in tests/tsan.supp. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tsan"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVAN_WERROR=ON -DKORVAN_TSAN=ON "$@"
cmake --build "$build" -j"$(nproc)"

# exitcode: a report fails the program even where it would otherwise exit 0
# (korvan-tool run by the end-to-end tests). die_after_fork=0: a test that
# holds JACK's threads starts receivers and servers, and the child of that
# fork only sets its death signal and execs.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/tsan.supp"
# Instrumented clients are too slow for a JACK period: the JACK servers of
# the end-to-end tests wait for every client (synchronous mode). The tool's
# delivery counts (tst_e2e_jack) stay with the plain and the ASan suites;
# here the window's end-to-end tests drive the same back ends, threads and
# server over a real JACK server.
export KORVAN_E2E_SYNCHRONOUS=1
cd "$build"
ctest --output-on-failure -j2 -R '^(tst_midi|tst_alsa|tst_jack|tst_queuedmessagewindows|tst_qtmessagewindows|tst_winmm|tst_e2e_window)'
