#!/usr/bin/env bash
# Builds the benchmarks, runs them all and writes docs/performance.md from
# what they measured: the telegram builders beside a plain loop, line files,
# the send command's cost on the UI thread, start-up beside a bare Qt
# window (on a private Xvfb server, with and without a private JACK server),
# korvan-tool's telegram and check beside a bare C++ program, and the web
# edition's size and start-up beside a bare WebAssembly page.
#   scripts/bench.sh [output.md]        (default: docs/performance.md)
# KORVAN_BENCH_RUNS sets the start-up runs per program and case (default 9).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/performance.md}
runs=${KORVAN_BENCH_RUNS:-9}

"$root/scripts/build.sh" -DKORVAN_BENCHMARKS=ON
for tool in Xvfb jackd jack_wait jack_lsp jack_midi_dump python3; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

bench=$root/build/bench
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The machine, the date and the load before anything is measured.
python3 - "$results/machine.json" "$root" <<'PY'
import json, os, platform, subprocess, sys, time
def run(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True).stdout.strip()
    except OSError:
        return "unknown"
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), platform.machine())
mem = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
osname = next((l.split("=", 1)[1].strip().strip('"') for l in open("/etc/os-release") if l.startswith("PRETTY_NAME")), "Linux")
cache = open(os.path.join(sys.argv[2], "build", "CMakeCache.txt")).read()
build_type = next((l.split("=", 1)[1] for l in cache.splitlines() if l.startswith("CMAKE_BUILD_TYPE:")), "?")
json.dump({
    "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
    "cpu": cpu, "cores": os.cpu_count(), "memory": f"{mem / 1048576:.1f} GiB",
    "system": f"{osname}, Linux {platform.release()}",
    "qt": run("pkg-config", "--modversion", "Qt6Core"),
    "compiler": run("c++", "--version").splitlines()[0],
    "build": f"CMake {build_type}",
    "load": " ".join(open("/proc/loadavg").read().split()[:3]),
}, open(sys.argv[1], "w"))
PY

echo "bench.sh: telegram builders" >&2
"$bench/bench_telegram" --benchmark_repetitions=7 --benchmark_min_time=0.2 \
  --benchmark_out_format=json \
  --benchmark_out="$results/telegram.json" >/dev/null
echo "bench.sh: line files" >&2
"$bench/bench_linefile" --benchmark_repetitions=3 \
  --benchmark_out_format=json --benchmark_out="$results/linefile.json" >/dev/null
echo "bench.sh: the send command" >&2
# The JACK servers of these two get a /dev/shm of their own, as the tests'
# do, so that a stale server elsewhere on the machine changes nothing.
isolated=$root/tests/e2e/isolated.sh
"$isolated" "$bench/bench_send" --benchmark_repetitions=3 \
  --benchmark_out_format=json --benchmark_out="$results/send.json" >/dev/null
echo "bench.sh: start-up ($runs runs each)" >&2
"$isolated" "$bench/bench_startup" --editor "$root/build/src/ui/korvan-editor" \
  --bare "$bench/bench_bare_window" --runs "$runs" \
  --tool "$root/build/src/tool/korvan-tool" --bare-program "$bench/bench_bare_program" \
  --line-file "$root/tests/tool/fixtures/three-notes.txt" >"$results/startup.json"

python3 "$root/bench/make_report.py" "$results" "$out"

# The web edition: the site's size gzipped and its start-up in headless
# Chromium beside a bare WebAssembly page (scripts/build-web.sh builds it).
echo "bench.sh: the web edition ($runs runs each)" >&2
"$root/scripts/build-web.sh" >/dev/null
"$root/scripts/install-deps.sh" chromium
(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
{ echo; node "$root/tests/web/bench.js" "$root/build-web/site" "$runs"; } >>"$out"
echo "bench.sh: wrote $out" >&2
