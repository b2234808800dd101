#!/usr/bin/env bash
# The HTTP back ends against libcurl and the curl command line, from a release
# build: bench/http/run.sh <build folder> [posts] [MiB]
set -euo pipefail
build=${1:?build folder}
shift
"$build/bin/bench_http" "$@"
