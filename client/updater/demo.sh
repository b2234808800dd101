#!/usr/bin/env bash
# Updater demo: the bundled application server emulator serves a sample
# reference installation; an outdated copy of it is brought up to date by the
# real updater in update mode, which then starts the test client Corvane.
# Usage: client/updater/demo.sh <folder with updater and Corvane>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:?folder with the built programs}
work=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo.XXXXXX")
server_pid=
cleanup() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

ref=$work/reference
inst=$work/installation
python3 "$root/tools/appserver/make_reference.py" --out "$ref" --files 300 >/dev/null
rm -f "$ref/Corvane" && cp "$bin/Corvane" "$ref/Corvane"

python3 "$root/tools/appserver/appserver.py" --port 0 --root "$ref" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/server.out")
[ -n "$port" ] || { echo "the emulator did not start:"; cat "$work/server.err"; exit 1; }

# The outdated installation: an older build of the client program, some
# files missing, some changed, one too many.
mkdir -p "$inst"
cp -a "$ref/." "$inst/"
rm -f "$inst/updater" && cp "$bin/updater" "$inst/updater"
printf 'an older build' >>"$inst/Corvane"
printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" >"$inst/Tav2Clnt.ini"
( cd "$inst"
  mapfile -t files < <(find . -type f \( -iname '*.bpl' -o -iname '*.ocx' -o -path './Data/*' \) | sort)
  for i in "${!files[@]}"; do
    case $((i % 5)) in
      0) rm -f "${files[$i]}" ;;
      1) printf 'outdated\n' >"${files[$i]}" ;;
    esac
  done
  printf 'left over from an old version\n' >Obsolete.bpl )
( cd "$inst" && find . -type f -exec md5sum {} + | sort -k2 ) >"$work/before.md5"

# Private settings, log and locks for the demo.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export CORVANE_RECORD=$work/corvane.record
if [ -z "${DISPLAY:-}" ]; then
  # No screen: windows are drawn offscreen and message boxes go to a file.
  export QT_QPA_PLATFORM=offscreen OST_UPDATER_UNATTENDED=$work/dialogs.txt
fi
echo "Updating $inst from the emulator on port $port ..."
"$inst/updater" /UPDATEMODE /ROOTPROCESS:0 2>/dev/null || echo "updater ended with status $?"
for _ in $(seq 100); do [ -s "$CORVANE_RECORD" ] && break; sleep 0.1; done
( cd "$inst" && find . -type f -exec md5sum {} + | sort -k2 ) >"$work/after.md5"

echo
echo "What changed in the installation:"
python3 - "$work/before.md5" "$work/after.md5" <<'PY'
import sys
def load(p):
    d = {}
    for line in open(p, encoding="utf-8", errors="replace"):
        digest, name = line.rstrip("\n").split("  ", 1)
        d[name] = digest
    return d
b, a = load(sys.argv[1]), load(sys.argv[2])
added = sorted(set(a) - set(b)); removed = sorted(set(b) - set(a))
changed = sorted(n for n in set(a) & set(b) if a[n] != b[n])
for title, names in (("fetched (were missing)", added), ("replaced", changed), ("deleted", removed)):
    print(f"  {title}: {len(names)}")
    for n in names[:5]:
        print(f"    {n[2:]}")
    if len(names) > 5:
        print(f"    ... and {len(names) - 5} more")
PY
if cmp -s "$inst/Corvane" "$ref/Corvane" && [ -x "$inst/Corvane" ]; then
  echo "  Corvane is the new build now, and runs: $(stat -c %A "$inst/Corvane")"
fi
if [ -s "${OST_UPDATER_UNATTENDED:-/nonexistent}" ]; then
  echo "Messages the updater showed:"; sed 's/^/  /' "$OST_UPDATER_UNATTENDED"
fi
echo
if [ -s "$CORVANE_RECORD" ]; then
  echo "Corvane was started (start time, arguments):"
  sed 's/^/  /; s/\t/  /g' "$CORVANE_RECORD"
  grep -q '/AFTERUPDATE' "$CORVANE_RECORD" && echo "  -> with /AFTERUPDATE, as after every update"
else
  echo "Corvane was not started."
fi
log=$(find "$XDG_DATA_HOME" -name '*.log' | head -n 1)
echo
echo "Updater log: $log"
[ -n "$log" ] && sed 's/^/  /' "$log" | tail -n 12
echo "Demo files are kept in $work"
