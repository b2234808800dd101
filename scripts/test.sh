#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Warnings are errors
# (OST_WERROR=OFF in the environment allows them while working on a change).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${OST_TEST_BUILD_DIR:-$root/build/asan}
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOST_SANITIZE=ON -DOST_BUILD_BENCH=OFF \
      -DOST_WERROR="${OST_WERROR:-ON}" -DCMAKE_CXX_FLAGS="-O1 -g"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
