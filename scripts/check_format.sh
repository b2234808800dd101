#!/usr/bin/env bash
# Checks every C and C++ source of the repository against .clang-format.
# Lists the files clang-format would change and exits 1 when there are any.
# Usage: scripts/check_format.sh [file...]   (default: every tracked source)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "check_format: clang-format is missing (bash scripts/setup.sh)" >&2; exit 2; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
fi
# One clang-format per file, as many at a time as there are cores.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --style=file "$1" | cmp -s - "$1" || echo "$1"' sh {} | sort)
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s\n' "${bad[@]}"
  echo "check_format: ${#bad[@]} of ${#files[@]} files differ from .clang-format (clang-format -i FILE formats one)" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
