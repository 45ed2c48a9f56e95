#!/usr/bin/env bash
# Builds the web edition (scripts/build-web.sh) and serves its site on
# http://localhost:PORT (8080 unless given), for trying it in a browser:
# Web MIDI needs https or localhost. Stop it with Ctrl+C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8080}

"$root/scripts/build-web.sh"
exec node "$root/tests/web/serve.js" "$root/build-web/site" "$port"
