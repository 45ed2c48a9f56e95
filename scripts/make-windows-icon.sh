#!/usr/bin/env bash
# Makes the Windows editor's icon, src/win32/korvan-editor.ico, from the
# pictures in data/icons (ImageMagick's convert, package imagemagick). Run it
# again when those change; the .ico is kept in the repository so that the
# Windows build needs no ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pngs=()
for size in 16 24 32 48 64 128 256; do
  pngs+=("$root/data/icons/${size}x${size}/korvan-editor.png")
done
convert "${pngs[@]}" "$root/src/win32/korvan-editor.ico"
