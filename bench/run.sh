#!/usr/bin/env bash
# Builds the release tree and runs every benchmark folder's runner
# (bench/<folder>/run.sh, called with the build folder), or only the folders
# named: bash bench/run.sh [folder...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(bash "$root/scripts/build.sh" | tail -n 1)
if [ $# -gt 0 ]; then folders=("$@"); else
  folders=(); for d in "$root"/bench/*/; do folders+=("$(basename "$d")"); done
fi
status=0
for name in "${folders[@]}"; do
  echo "== $name"
  if [ ! -f "$root/bench/$name/run.sh" ]; then
    echo "bench/$name/run.sh: no such benchmark runner" >&2
    status=1
  elif ! bash "$root/bench/$name/run.sh" "$build"; then
    echo "== $name failed" >&2
    status=1
  fi
done
exit $status
