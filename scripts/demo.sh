#!/usr/bin/env bash
# The main job: installs what is missing, builds the programs and runs the demos.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=$(bash "$root/scripts/build.sh" | tail -n 1)
echo
echo "Programs and libraries built in $build/bin:"
ls -1 "$build/bin" 2>/dev/null | sed 's/^/  /' || true

echo
echo "Orthova demo (spell checking on a Qt form):"
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi
"$build/bin/orthova-demo" --demo-seconds "${ORTHOVA_DEMO_SECONDS:-3}" 2>/dev/null

echo
echo "Updater demo (an outdated installation brought up to date from the emulator):"
bash "$root/client/updater/demo.sh" "$build/bin"
