#!/usr/bin/env bash
# Fuzzes the bitmap decoder (and the GIF structure check) with libFuzzer for
# a bounded time (default 60 s). Seeds: small bitmaps and GIFs ImageMagick writes in the
# variants the decoder reads, made on each run.
#   scripts/fuzz-bitmap.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=build-fuzz/seeds/bitmap
mkdir -p "$seeds"
src=(-size 9x5 -seed 3 plasma:fractal)
convert "${src[@]}" -colors 2 -type palette "BMP2:$seeds/os2_1.bmp"
convert "${src[@]}" -colors 12 -type palette "BMP2:$seeds/os2_4.bmp"
convert "${src[@]}" -type truecolor "BMP2:$seeds/os2_24.bmp"
convert "${src[@]}" -colors 12 -type palette -compress none "BMP3:$seeds/win3_4.bmp"
convert "${src[@]}" -colors 40 -type palette -compress none "BMP3:$seeds/win3_8.bmp"
convert "${src[@]}" -colors 40 -type palette -compress rle "BMP3:$seeds/win3_rle8.bmp"
convert "${src[@]}" -type truecolor "BMP3:$seeds/win3_24.bmp"
convert "${src[@]}" -alpha set -define bmp3:alpha=true "BMP3:$seeds/win3_32.bmp"
convert "${src[@]}" -define bmp:subtype=RGB565 "BMP:$seeds/v5_565.bmp"
convert "${src[@]}" -alpha set "BMP:$seeds/v5_32.bmp"
convert "${src[@]}" -colors 16 "GIF:$seeds/a.gif"
convert "${src[@]}" -colors 16 -interlace GIF "GIF87:$seeds/b.gif"
exec scripts/fuzz.sh bitmap "${1:-60}" 8192 "$seeds"
