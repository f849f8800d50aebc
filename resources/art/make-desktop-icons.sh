#!/usr/bin/env bash
# Writes the desktop icons (resources/desktop/icons/SIZE.png) from the program's own icon, resources/icon/165.svg.
# Needs rsvg-convert (Debian package librsvg2-bin); the PNGs are committed, so the build does not.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out="$top/resources/desktop/icons"
mkdir -p "$out"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$top/resources/icon/165.svg" -o "$out/$size.png"
done
