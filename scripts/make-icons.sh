#!/usr/bin/env bash
# Renders the program's icon (ui/resources/icons/quenbrel.svg) into the PNG
# sizes of the hicolor theme under app/desktop/icons/, which are committed so
# that building needs no SVG renderer. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$root/app/desktop/icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$root/ui/resources/icons/quenbrel.svg" \
    -o "$root/app/desktop/icons/${size}x${size}/quenbrel.png"
done
