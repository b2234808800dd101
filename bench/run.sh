#!/usr/bin/env bash
# Builds the release tree and runs every benchmark folder's runner
# (bench/<subsystem>/run.sh, called with the build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(bash "$root/scripts/build.sh" | tail -n 1)
status=0
for runner in "$root"/bench/*/run.sh; do
  echo "== $(basename "$(dirname "$runner")")"
  bash "$runner" "$build" || status=1
done
exit $status
