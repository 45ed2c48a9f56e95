#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (the libraries
# under test are instrumented too: coverage, ASan and UBSan) and runs each in
# turn for SECONDS seconds (default 60), starting from its seed corpus in
# fuzz/corpus/. What a run finds is kept in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
targets=(linefile telegram linenumber lineeditor midiframing check)

"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVAN_WERROR=ON -DKORVAN_FUZZ=ON -DKORVAN_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
passed=0
failed=0
for t in "${targets[@]}"; do
  # New inputs go into the first folder; the committed seeds stay as they are.
  mkdir -p "$build/corpus/$t"
  echo "== fuzz_$t for ${seconds} s"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
      >"$build/fuzz_$t.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    tail -n 60 "$build/fuzz_$t.log"
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$build/fuzz_$t.log" || true
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
