#!/usr/bin/env bash
# Runs the server client's benchmarks from a release build:
# bench/server_client/run.sh <build folder> [fetch|tasks]
# (fetch decoding against pugixml, then 1000 synchronous tasks against the
# emulator and a Python keep-alive client).
set -euo pipefail
build=${1:?build folder}
shift
"$build/bin/server_client_bench" "$@"
