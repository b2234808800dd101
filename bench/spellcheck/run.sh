#!/usr/bin/env bash
# Orthova against Debian's hunspell command and libhunspell, from a release
# build: bench/spellcheck/run.sh <build folder>. It prints its figures beside
# hunspell's and the ratios.
set -euo pipefail
build=${1:?build folder}
shift
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_orthova" "$@"
