#!/usr/bin/env bash
# The common services against zlib, from a release build:
# bench/common/run.sh <build folder> [crc|compression|xml]
set -euo pipefail
build=${1:?build folder}
shift
"$build/bin/bench_common" "$@"
