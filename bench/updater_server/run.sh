#!/usr/bin/env bash
# Updater against the emulator, in the same run as a minimal Python client
# doing the same compare_files and get_file requests on one keep-alive
# connection: 300 files / 200 MiB (time ratio); the updater's own processor
# time (user + system, of its process) against reference_loop replaying the
# same replies (inflate, base64, CRC-32, write); then the updater's peak
# memory while it downloads one 500 MiB file. Processor time swings by a
# fifth between runs on a shared machine: the updater and the reference loop
# run RUNS times, in turn, and the medians are compared.
# Usage: bench/updater_server/run.sh <build folder> [files] [MiB] [big MiB] [runs]
set -euo pipefail
export LC_ALL=C   # decimal points in the figures
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?build folder}
files=${2:-300}; mib=${3:-200}; big=${4:-500}; runs=${5:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-updater.XXXXXX")
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_server() {  # $1: reference folder
  [ -n "$pid" ] && { kill "$pid"; wait "$pid" 2>/dev/null || true; }
  python3 "$root/tools/appserver/appserver.py" --port 0 --root "$1" >"$work/port" 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do grep -q '^PORT ' "$work/port" 2>/dev/null && break; sleep 0.1; done
  url="http://127.0.0.1:$(sed -n 's/^PORT //p' "$work/port")/"
}
install() {  # $1: folder
  rm -rf "$1"; mkdir -p "$1"
  cp "$build/bin/updater" "$1/"
  printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=%s\r\n' "$url" >"$1/Tav2Clnt.ini"
}
run_updater() {  # $1: folder; prints seconds, peak KiB and processor seconds
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M %U %S' -o "$work/rss" env XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/xdg" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen OST_UPDATER_UNATTENDED="$work/dialogs" \
    "$1/updater" /UPDATEMODE /INSTANCE 2>/dev/null
  t1=$(date +%s.%N)
  if [ -s "$work/dialogs" ]; then echo "updater reported:"; cat "$work/dialogs"; exit 1; fi
  read -r rss user sys <"$work/rss"
  awk -v t0="$t0" -v t1="$t1" -v rss="$rss" -v cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    'BEGIN { printf "%.3f %d %.2f\n", t1 - t0, rss, cpu }'
}
mkdir -p "$work/run" && chmod 700 "$work/run"

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
same_files() {  # $1: folder that must hold what the server holds
  cmp -s <(cd "$work/ref" && find Data -type f -exec md5sum {} + | sort) \
         <(cd "$1" && find Data -type f -exec md5sum {} + | sort)
}

python3 "$here/make_files.py" "$work/ref" "$files" "$mib"
start_server "$work/ref"
mkdir -p "$work/theirs"
theirs=$(python3 "$here/reference_client.py" "$url" "$work/theirs" "$work/replies")
rm -rf "$work/theirs"
# A first reference run warms the page cache with the recorded replies.
mkdir -p "$work/loop"
"$build/bin/updater_server_reference" "$work/replies" "$work/loop" >/dev/null
walls=(); cpus=(); refs=()
for _ in $(seq "$runs"); do
  rm -rf "$work/xdg"; install "$work/ours"
  read -r wall rss cpu < <(run_updater "$work/ours")
  same_files "$work/ours" || { echo "updater result differs"; exit 1; }
  rm -rf "$work/loop"; mkdir -p "$work/loop"
  read -r ref _ < <("$build/bin/updater_server_reference" "$work/replies" "$work/loop")
  same_files "$work/loop" || { echo "reference loop result differs"; exit 1; }
  walls+=("$wall"); cpus+=("$cpu"); refs+=("$ref")
done
ours=$(echo "${walls[@]}" | median); cpu=$(echo "${cpus[@]}" | median); ref=$(echo "${refs[@]}" | median)
printf 'server update, %d files / %d MiB: updater %.2f s (median of %d), python client %.2f s, ratio %.2f (target <= 1.5)\n' \
  "$files" "$mib" "$ours" "$runs" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
echo "processor time of each run: updater ${cpus[*]} s, reference loop ${refs[*]} s"
awk -v c="$cpu" -v r="$ref" -v m="$mib" -v n="$runs" 'BEGIN {
  printf "processor time per 200 MiB (medians of %d): updater %.2f s (target <= 2.0), reference loop %.2f s, ratio %.2f (target <= 1.5)\n",
         n, c * 200 / m, r * 200 / m, c / r }'

rm -rf "$work/ref" "$work/ours" "$work/loop" "$work/replies"
[ "$big" -gt 0 ] || exit 0
python3 "$here/make_files.py" "$work/big" 1 "$big"
start_server "$work/big"
install "$work/one"
read -r secs rss _ < <(run_updater "$work/one")
printf 'one %d MiB file: %.2f s, updater peak memory %.1f MiB (target < 100)\n' "$big" "$secs" "$(awk -v kib="$rss" 'BEGIN { print kib / 1024 }')"
