#!/usr/bin/env bash
# Shows that loading a line file keeps memory bounded whatever the file holds:
# runs `korvan-tool telegram` on a small file and on sparse files of growing
# size without a single line end, and prints the peak resident memory of each.
# Usage: bench/linefile-memory.sh [path/to/korvan-tool]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/src/tool/korvan-tool}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf 'Volume\r\n' > "$dir/small.txt"
for size in 1M 64M 1G 4G; do
  printf 'start' > "$dir/$size.txt"
  truncate -s "$size" "$dir/$size.txt"
done

python3 - "$tool" "$dir" <<'PY'
import os, resource, subprocess, sys, time
tool, d = sys.argv[1], sys.argv[2]
print(f"{'file':>10} {'bytes':>12} {'peak RSS (KiB)':>15} {'seconds':>8}")
for name in ["small.txt", "1M.txt", "64M.txt", "1G.txt", "4G.txt"]:
    path = os.path.join(d, name)
    start = time.monotonic()
    # Each run in its own wait so ru_maxrss is that child's alone.
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execv(tool, [tool, "telegram", path, "1"])
    _, status, usage = os.wait4(pid, 0)
    print(f"{name:>10} {os.path.getsize(path):>12} {usage.ru_maxrss:>15} {time.monotonic() - start:>8.2f}")
PY
