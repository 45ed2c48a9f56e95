#!/usr/bin/env bash
# Renders the icon's PNG sizes from data/icons/korvan-editor.svg, which is
# the one we draw; the PNGs are kept in the repository beside it, so building
# needs no SVG renderer. Run it after changing the SVG (needs rsvg-convert,
# Debian package librsvg2-bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons=$root/data/icons
command -v rsvg-convert >/dev/null || { echo "render-icons.sh: rsvg-convert is missing (librsvg2-bin)" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$icons/korvan-editor.svg" -o "$icons/${size}x${size}/korvan-editor.png"
done
echo "rendered $(ls "$icons"/*x*/korvan-editor.png | wc -l) sizes into $icons"
