#!/usr/bin/env bash
# The emulator's file delivery against python3 -m http.server serving the same
# folder: bench/appserver/run.sh <build folder> (the build is not used: the
# emulator is Python).
set -euo pipefail
: "${1:?build folder}"
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/bench_appserver.py"
