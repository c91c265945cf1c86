#!/usr/bin/env bash
# Renders the icon drawings in res/ and packs them into the icons that the resource script
# uses. The generated files are committed; run this after changing a drawing.
#   res/app-icon.mvg   -> res/app.ico    256, 64, 48, 32, 24, 16 px, each at 8 and 32 bpp
#   res/small-icon.mvg -> res/small.ico  32, 24, 16 px at 8 bpp
# Needs ImageMagick (convert, identify) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 8 bpp images flatten their half-transparent edge onto a light window colour before the
# colours are reduced; pixels less than half opaque become transparent.
render() {  # drawing name size -> $work/name-size.rgba and .rgb
  local drawing=$1 name=$2 size=$3
  [ -f "$work/$name.png" ] || convert -background none "mvg:$drawing" "$work/$name.png"
  convert "$work/$name.png" -filter Lanczos -resize "${size}x${size}" -depth 8 "rgba:$work/$name-$size.rgba"
  convert "$work/$name.png" -filter Lanczos -resize "${size}x${size}" -background '#f0f0f0' -flatten \
    +dither -colors 255 -depth 8 "rgb:$work/$name-$size.rgb"
}

entries=()
for size in 256 64 48 32 24 16; do
  render res/app-icon.mvg app "$size"
  entries+=("$size:8:$work/app-$size.rgba:$work/app-$size.rgb" "$size:32:$work/app-$size.rgba")
done
python3 scripts/ico_pack.py res/app.ico "${entries[@]}"

entries=()
for size in 32 24 16; do
  render res/small-icon.mvg small "$size"
  entries+=("$size:8:$work/small-$size.rgba:$work/small-$size.rgb")
done
python3 scripts/ico_pack.py res/small.ico "${entries[@]}"

identify -format '%f[%p] %wx%h %[bit-depth]-bit %m\n' res/app.ico res/small.ico 2>/dev/null || true
