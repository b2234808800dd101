#!/usr/bin/env bash
# Renders the updater's settings window to PNG files in the given folder.
# Runs on Qt's offscreen platform; with RENDER_XVFB=1 under Xvfb.
set -euo pipefail
out=${1:?usage: render.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
bin=${OST_BIN_DIR:-$here/../../../build/release/bin}
mkdir -p "$out"
if [[ "${RENDER_XVFB:-0}" == 1 ]] && command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a "$bin/updater-screenshots" "$out"
else
  QT_QPA_PLATFORM=offscreen "$bin/updater-screenshots" "$out"
fi
