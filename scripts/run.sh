#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
# The editor window is not built yet; until it is, this shows the
# command-line companion's help.
exec "$root/build/src/tool/korvan-tool" --help
