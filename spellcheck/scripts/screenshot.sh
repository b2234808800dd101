#!/usr/bin/env bash
# Renders the Orthova demo window with the overlay in its mistakes state and
# its menu open to a PNG.
# usage: spellcheck/scripts/screenshot.sh [OUT.png] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/orthova-demo.png}
build=${2:-${OST_BUILD_DIR:-$root/build/release}}
if [ ! -x "$build/bin/orthova-demo" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target orthova-demo -j4
fi
mkdir -p "$(dirname "$out")"
if command -v xvfb-run >/dev/null && [ -z "${DISPLAY:-}" ]; then
  # A real X server draws the pop-up menus as the user would see them.
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/orthova-demo" --screenshot "$out"
elif [ -n "${DISPLAY:-}" ]; then
  "$build/bin/orthova-demo" --screenshot "$out"
else
  QT_QPA_PLATFORM=offscreen "$build/bin/orthova-demo" --screenshot "$out"
fi
