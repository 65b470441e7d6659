#!/usr/bin/env bash
# Renders resources/icons/talvoro.svg to the PNG sizes the desktop and the
# window use (resources/icons/talvoro-<size>.png), with rsvg-convert (Debian's
# librsvg2-bin). Run it after changing the SVG and commit the PNGs: the build
# itself needs no SVG renderer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/resources/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$icons/talvoro-$size.png" "$icons/talvoro.svg"
done
