#!/usr/bin/env bash
# The program's fetch and batch figures next to curl and wget on the same pictures.
# Usage: bench/app/run.sh [BUILD_DIR]   (a win64 build with program_bench built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/win64}
work=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/tools/demo_site/demo_site.py" --port "$port" >/dev/null 2>&1 &
site=$!
xvfb=""
cleanup() {
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill $site $xvfb 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
origin="http://127.0.0.1:$port"
for _ in $(seq 50); do curl -s -o /dev/null "$origin/qqtouxiang/" && break; sleep 0.1; done

# The program draws real windows: a display of our own, as the test command has.
display=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/scripts/wine-prefix" "$WINEPREFIX"

# The same 100 addresses the program saves.
python3 - "$root" "$origin" > "$work/urls.txt" <<'PY'
import json, sys
root, origin = sys.argv[1:3]
c = json.load(open(root + '/tools/demo_site/catalogue.json'))
for path in c['fixed']['hundred']['picture_paths']:
    print(origin + path)
PY

mkdir -p "$work/program" "$work/curl" "$work/wget"
echo "== program (wine64)"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
/usr/lib/wine/wine64 "$build/bench/app/program_bench.exe" "$origin" "Z:${work//\//\\}\\program"

echo "== curl, one process per picture"
start=$(date +%s.%N)
n=0
while read -r url; do n=$((n + 1)); curl -s -o "$work/curl/$n.jpg" "$url"; done < "$work/urls.txt"
echo "curl-loop $(python3 -c "print(round(($(date +%s.%N) - $start) * 1000))") ms"

echo "== wget -i"
start=$(date +%s.%N)
wget -q -P "$work/wget" -i "$work/urls.txt"
echo "wget-i $(python3 -c "print(round(($(date +%s.%N) - $start) * 1000))") ms"
