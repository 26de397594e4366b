#!/usr/bin/env bash
# The program's batch of the demo site's 100-picture set next to wget -i, curl (one
# process, all addresses on one command line) and aria2c -j1 fetching the same pictures.
# nginx serves the pictures on loopback, optionally behind a latency proxy; the demo site
# serves the pages, naming nginx (or the proxy) for the pictures. Several rounds; the
# table shows medians and the program's time as a multiple of each tool's.
# Usage: bench/app/run.sh [--rtt MS] [--rounds N] [BUILD_DIR]
#   BUILD_DIR: a win64 build with program_bench built (default build/win64)
#   --rtt MS:  round trip of the simulated link (default 0: plain loopback)
#   --rounds N: rounds of every client (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rtt=0
rounds=3
build=$root/build/win64
while [ $# -gt 0 ]; do
  case $1 in
    --rtt) rtt=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
source "$root/tests/web/transfer/nginx/loopback_nginx.sh"
need_nginx
for tool in curl wget aria2c Xvfb python3 /usr/lib/wine/wine64; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
done
bench="$build/bench/app/program_bench.exe"
[ -f "$bench" ] || { echo "no $bench: cmake --build $build --target program_bench"; exit 1; }

work=$(mktemp -d /tmp/pictavo-app-bench.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The set's pictures as static files, at the paths the set page names.
python3 - "$root" "$work/site" <<'PY'
import json, os, shutil, sys
root, site = sys.argv[1:3]
c = json.load(open(root + '/tools/demo_site/catalogue.json'))['fixed']['hundred']
for path, name in zip(c['picture_paths'], c['picture_files']):
    os.makedirs(os.path.dirname(site + path), exist_ok=True)
    shutil.copy(root + '/tools/demo_site/pictures/' + name, site + path)
PY
chmod -R a+rX "$work/site"

read -r nginx_port site_port < <(loopback_ports 2)
write_nginx_conf "$work/nginx" <<CONF
  default_type image/jpeg;
  access_log off;
  server { listen 127.0.0.1:$nginx_port; root $work/site; }
CONF
start_nginx "$work/nginx"
pids+=("$nginx_pid")
pictures="http://127.0.0.1:$nginx_port"
if [ "$rtt" != 0 ]; then
  python3 "$root/bench/app/latency_proxy.py" --target "$nginx_port" --rtt "$rtt" > "$work/proxy-port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/proxy-port" ] && break; sleep 0.1; done
  pictures="http://127.0.0.1:$(cat "$work/proxy-port")"
fi

python3 "$root/tools/demo_site/demo_site.py" --port "$site_port" --picture-origin "$pictures" >/dev/null 2>&1 &
pids+=($!)
origin="http://127.0.0.1:$site_port"
python3 - "$root" "$pictures" > "$work/urls.txt" <<'PY'
import json, sys
root, origin = sys.argv[1:3]
for path in json.load(open(root + '/tools/demo_site/catalogue.json'))['fixed']['hundred']['picture_paths']:
    print(origin + path)
PY
first=$(head -1 "$work/urls.txt")
for _ in $(seq 100); do
  curl -s -o /dev/null "$origin/qqtouxiang/" && curl -s -o /dev/null "$first" && break
  sleep 0.1
done

# The program draws real windows: a display of its own.
display=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/scripts/wine-prefix" "$WINEPREFIX"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

seconds() {  # runs a command quietly, prints its wall time in seconds
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  echo "$(date +%s.%N) - $start" | bc -l
}
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }
count_files() {
  local n
  n=$(find "$work/out" -type f -name '*.jpg' | wc -l)
  [ "$n" = 100 ] || { echo "$1 saved $n pictures, not 100" >&2; exit 1; }
}
# curl: one process, every address with its own output file, connections kept alive.
n=0
while read -r url; do n=$((n + 1)); printf 'url = "%s"\noutput = "%s/out/%d.jpg"\n' "$url" "$work" "$n"; done \
  < "$work/urls.txt" > "$work/curl.conf"

declare -A times
fetch=""
for round in $(seq "$rounds"); do
  fresh
  out=$(/usr/lib/wine/wine64 "$bench" "$origin" "Z:${work//\//\\}\\out")
  ms=$(sed -n 's/^batch-100 \([0-9.]*\) ms.*/\1/p' <<< "$out")
  [ -n "$ms" ] || { echo "program_bench: $out" >&2; exit 1; }
  count_files "program"
  times[program]+="$(echo "$ms / 1000" | bc -l) "
  fetch=$(grep '^fetch-to-list' <<< "$out" || true)
  fresh; times[wget]+="$(seconds wget -q -P "$work/out" -i "$work/urls.txt") "; count_files "wget -i"
  fresh; times[curl]+="$(seconds curl -s -K "$work/curl.conf") "; count_files "curl"
  fresh; times[aria]+="$(seconds aria2c -q -j1 --file-allocation=none -i "$work/urls.txt" -d "$work/out") "
  count_files "aria2c -j1"
done

stats() {  # median min max of the numbers given
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%.3f %.3f %.3f", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
read -r program_median _ <<< "$(stats ${times[program]})"
echo "100 pictures from nginx on loopback, round trip ${rtt} ms, $rounds rounds"
printf '  %-24s %9s %9s %9s %12s\n' "" "median s" "min s" "max s" "program ÷ it"
for key in program wget curl aria; do
  case $key in
    program) name="program batch" ;; wget) name="wget -i" ;; curl) name="curl, one process" ;; aria) name="aria2c -j1" ;;
  esac
  read -r median low high <<< "$(stats ${times[$key]})"
  ratio=$(echo "$program_median / $median" | bc -l | xargs printf '%.2f')
  [ "$key" = program ] && ratio="-"
  printf '  %-24s %9s %9s %9s %12s\n' "$name" "$median" "$low" "$high" "$ratio"
done
[ -z "$fetch" ] || echo "program, from \"获取\" to a filled list (last round): ${fetch#fetch-to-list }"
