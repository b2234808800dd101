#!/usr/bin/env bash
# Runs the common services' benchmarks from a release build: bench/common/run.sh <build dir>
set -euo pipefail
build=${1:?build folder}
"$build/bin/bench_common"
