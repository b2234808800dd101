#!/usr/bin/env bash
# CTest: renders the settings window into a temporary folder and checks that
# each picture exists and shows the whole window (507 x 206 at scale 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash "$here/render.sh" "$out"
for name in settings_first_run settings_share; do
  if [[ ! -s "$out/$name.png" ]]; then
    echo "missing or empty: $name.png" >&2
    exit 1
  fi
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$out/$name.png")
  if [[ "$size" != 507x206 ]]; then
    echo "$name.png is $size, not 507x206" >&2
    exit 1
  fi
done
echo "all screenshots rendered"
