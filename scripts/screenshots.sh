#!/usr/bin/env bash
# The screenshot tour: every screen and dialog of the station (the panel, each
# screen the station lists, sign-in and its refusal, the set-value keypad, the
# limit dialog and its refusal, a write failure, a message, a question, the
# idle countdown) in German, English
# and Arabic at 800, 1024 and 1280 pixels, after the demo line has run for 84
# simulated seconds (an alarm raised, another come and gone, link drops, a
# filled history). Offscreen: no display is needed.
#
#   scripts/screenshots.sh [BUILD_DIR [OUT_DIR [LANG:WIDTH ...]]]
#
# BUILD_DIR defaults to build/ (scripts/demo.sh's), OUT_DIR to
# BUILD_DIR/screenshots/tour; the pictures go to OUT_DIR/LANG-WIDTH/NN-NAME.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots/tour}
shift $(($# > 2 ? 2 : $#))
cmake --build "$build" -j"$(nproc)" --target morvantis-screenshot-tour
rm -rf "$out"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" QT_QPA_PLATFORM=offscreen \
  "$build/bin/morvantis-screenshot-tour" "$build/demo/line.json" "$out" "$@"
echo "The tour's pictures are in $(cd "$out" && pwd)/"
