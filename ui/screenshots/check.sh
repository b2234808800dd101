#!/usr/bin/env bash
# CTest: renders the screenshots into a temporary folder and checks that each
# picture exists and is not empty.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash "$here/render.sh" "$out"
for name in msgdlg_short msgdlg_long msgdlg_error_details msgdlg_error_details_open tdlg_confirmation \
            status_position status_marquee progress errorlist_collapsed errorlist_expanded; do
  if [[ ! -s "$out/$name.png" ]]; then
    echo "missing or empty: $name.png" >&2
    exit 1
  fi
done
echo "all screenshots rendered"
