#!/usr/bin/env bash
# Optimised build of the programs (used by the demo and the benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OST_BUILD_DIR:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "$build"
