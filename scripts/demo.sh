#!/usr/bin/env bash
# Sets up the machine, builds a Release build in build/ (every target: the
# HMI, the scenario driver, the presets tool, the module, the demo and the
# examples the README uses) and starts the HMI with the demo line. Arguments go to morvantis-hmi (--width 800, --machine 2,
# --level 3, --language ar, ...). Without a display the panel runs on Qt's
# offscreen platform and its screenshots are written to build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Said each time: a build/ configured otherwise before (with the sanitizers,
# by an older scripts/test.sh) becomes the Release build again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMORVANTIS_SANITIZE=OFF -DMORVANTIS_WERROR=OFF
cmake --build build -j"$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

if [ -n "${QT_QPA_PLATFORM:-}" ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/morvantis-hmi "$@"
fi

shots=build/screenshots
mkdir -p "$shots"
export QT_QPA_PLATFORM=offscreen
echo "No display found: the panel runs on Qt's offscreen platform."
build/bin/morvantis-hmi --screenshot "$shots/width-800.png" --width 800 "$@"
build/bin/morvantis-hmi --screenshot "$shots/width-1024.png" --width 1024 "$@"
build/bin/morvantis-hmi --screenshot "$shots/arabic-1280.png" --language ar "$@"
build/bin/morvantis-hmi --screenshot "$shots/extended-cams.png" build/demo/line-camext.json "$@"
# One picture of each screen behind the footer keys, in German at 800 and
# in Arabic at 1024, after the running line had time to show what the
# screen is for: the events screen and the history after 25 s (a link drop
# every 8 s and the alarm bits give them entries and a filled history), the
# overview after 5 s; a screen this build lacks is skipped.
for screen in overview events history; do
  wait_ms=$([ "$screen" = overview ] && echo 5000 || echo 25000)
  for look in "de 800" "ar 1024"; do
    read -r lang width <<<"$look"
    suffix=$([ "$lang" = de ] && echo "$width" || echo "$lang-$width")
    rm -rf "$shots/.screen"
    if build/bin/morvantis-hmi --screen "$screen" --language "$lang" --width "$width" \
      --screenshots "$shots/.screen" --count 1 --interval "$wait_ms" "$@" >/dev/null; then
      mv "$shots/.screen/panel-01.png" "$shots/$screen-$suffix.png"
    else
      echo "demo: no $screen screen in this build"
    fi
  done
done
rm -rf "$shots/.screen"
# Every screen and dialog in each language at each width (docs/operator-guide.md).
scripts/screenshots.sh build "$shots/tour"
build/bin/morvantis-hmi --screenshots "$shots/running" --count 8 --interval 500 "$@"
echo "Screenshots of the running panel are in $(pwd)/$shots/"
echo "To watch and use it live: x11vnc -storepasswd FILE && chmod 600 FILE, then"
echo "  scripts/remote-view.sh --password-file FILE -- build/demo/line.json"
echo "and a VNC viewer on 127.0.0.1:5900 (through ssh -L 5900:127.0.0.1:5900 from elsewhere)."
