#!/usr/bin/env bash
# The update engines against find, cp -a and rsync, from a release build:
# bench/updater/run.sh <build folder> [work folder] [MiB] [inventory|noop|full]
set -euo pipefail
build=${1:?build folder}
shift
"$build/bin/bench_updater" "$@"
