#!/usr/bin/env bash
# CORBA against HTTP, 1000 tasks and 1000 bare round trips each, from a
# release build: bench/corba/run.sh <build folder>
set -euo pipefail
build=${1:?build folder}
"$build/bin/corba_bench"
