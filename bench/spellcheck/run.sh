#!/usr/bin/env bash
# Builds the release tree and runs the Orthova benchmark; it prints its
# figures beside hunspell's and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(bash "$root/scripts/build.sh" | tail -n 1)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_orthova" "$@"
