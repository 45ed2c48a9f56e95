#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (the preset
# "fuzz"; the libraries under test are instrumented too: coverage, ASan and
# UBSan) and runs each for SECONDS seconds (default 60), starting from its
# seed corpus in fuzz/corpus/. A fuzzer runs on one core, so as many run at
# once as there are cores (KORVAN_FUZZ_JOBS to choose), each still for its
# SECONDS. What a run finds is kept in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
. "$(dirname "$0")/lib.sh"
seconds=${1:-60}
jobs=${KORVAN_FUZZ_JOBS:-$(nproc)}
build=$root/build-fuzz
targets=(linefile telegram linenumber lineeditor midiframing check)

korvan_deps
cd "$root"
cmake --preset fuzz
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
# One fuzzer's run; its status is its verdict.
fuzz() {
  # New inputs go into the first folder; the committed seeds stay as they are.
  mkdir -p "$build/corpus/$1"
  "$build/fuzz/fuzz_$1" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$1-" "$build/corpus/$1" "$root/fuzz/corpus/$1" \
    >"$build/fuzz_$1.log" 2>&1
}
declare -A pid_of
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== fuzz_$t for ${seconds} s"
  fuzz "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
done
passed=0
failed=0
for t in "${targets[@]}"; do
  if wait "${pid_of[$t]}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== fuzz_$t failed:"
    tail -n 60 "$build/fuzz_$t.log"
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$build/fuzz_$t.log" | sed "s/^/fuzz_$t: /" || true
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
