#!/usr/bin/env bash
# The registry hive against a plain SQLite table, from a release build:
# bench/registry/run.sh <build folder> [Google Benchmark options]
set -euo pipefail
build=${1:?build folder}
shift
"$build/bin/registry_bench" "$@"
