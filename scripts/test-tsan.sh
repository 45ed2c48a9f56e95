#!/usr/bin/env bash
# Builds the project with ThreadSanitizer into build-tsan/ (the preset
# "tsan") and runs the MIDI tests there: the unit tests of the MIDI system
# and its back ends, and the window's end-to-end tests, which start a JACK
# server of their own and run in a /dev/shm of their own
# (tests/e2e/isolated.sh). Only the programs of those tests are built.
# Extra arguments go to cmake's configure step.
#
# The test preset's environment: any report ends the program that made it
# (halt_on_error, and exitcode so that a report fails the program even where
# it would otherwise exit 0, as korvan-tool run by the end-to-end tests);
# die_after_fork=0, since a test that holds JACK's threads starts receivers
# and servers, and the child of that fork only sets its death signal and
# execs. Qt and libjack are not instrumented; the few reports that stem from
# them alone are suppressed, each with its reason, in tests/tsan.supp.
# Instrumented clients are too slow for a JACK period, so the JACK servers of
# the end-to-end tests wait for every client (KORVAN_E2E_SYNCHRONOUS=1). The
# tool's delivery counts (tst_e2e_jack) stay with the plain and the ASan
# suites; here the window's end-to-end tests drive the same back ends,
# threads and server over a real JACK server.
. "$(dirname "$0")/lib.sh"
build="$root/build-tsan"
korvan_deps
cd "$root"
cmake --preset tsan "$@"

# The tests that the preset selects are each named after their program.
tests=$(ctest --preset tsan -N | sed -n 's/^ *Test *#[0-9]*: *//p')
known=$(cmake --build "$build" --target help | sed -n 's/^\([^: ]*\): .*/\1/p')
targets=()
for t in $tests; do
  if ! grep -qxF "$t" <<<"$known"; then
    echo "test-tsan.sh: no program named $t; building everything" >&2
    targets=()
    break
  fi
  targets+=("$t")
done
cmake --build "$build" -j"$(nproc)" ${targets[@]/#/--target=}
ctest --preset tsan -j2
