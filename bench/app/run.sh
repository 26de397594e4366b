#!/usr/bin/env bash
# The program's saving next to command-line downloaders fetching the same pictures from
# the same nginx, in two tables:
#   - the demo site's set of 100 pictures, saved with "开始下载" 1 and 4 at once, next to
#     wget -i, curl (one process, all addresses on one command line), aria2c -j1 and -j4;
#   - a list page of 20 sets of 10 pictures, saved with "下载本页全部套图" 1 and 4 at once,
#     next to wget -i and aria2c -j4 over the same 200 addresses.
# nginx serves the pictures on loopback, optionally behind a latency proxy; the demo site
# serves the pages, naming nginx (or the proxy) for the pictures. Every program run starts
# from an empty program folder and an empty settings directory (no record of saved
# pictures: nothing is skipped), and every run of every client must have saved each
# picture byte for byte.
# Several rounds, the clients in turn within each; the tables show medians and the
# program's time as a multiple of each one's. Last, one untimed run of each page road
# counts the program's process before the queue and after its sets 1, 10 and 20.
# With --queue-window, only the page instead: 1 and 4 at once with "下载队列" open against
# closed, in turn (the order swapped every round), and the ratio open ÷ closed round by
# round, with the window's thread's CPU time.
# Usage: bench/app/run.sh [--rtt MS] [--rounds N] [--before OLD_BUILD_DIR] [--queue-window]
#                         [--display :N] [BUILD_DIR]
#   BUILD_DIR: a win64 build with program_bench built (default build/win64)
#   --rtt MS:  round trip of the simulated link (default 0: plain loopback)
#   --rounds N: rounds of every client (default 3)
#   --before OLD_BUILD_DIR: also the set of 100 through an older build's program_bench
#              (one that takes ORIGIN PROGRAM_DIRECTORY and prints "batch-100 N ms")
#   --queue-window: the page with the queue window open against closed, nothing else
#   --display :N: the Xvfb display to start (default: the first free one from :141)
set -euo pipefail
source "$(dirname "$0")/common.sh"
rtt=0
rounds=3
before=""
queue_window=""
bench_options=([--rtt]=rtt [--before]=before)
bench_flags=([--queue-window]=queue_window)
parse_options "$@"
source "$root/tests/web/transfer/nginx/loopback_nginx.sh"
need_nginx
need_tools curl wget aria2c Xvfb python3 bc /usr/lib/wine/wine64
need_program_bench
old_bench=""
if [ -n "$before" ]; then
  old_bench="$before/bench/app/program_bench.exe"
  [ -f "$old_bench" ] || { echo "no $old_bench"; exit 1; }
fi

make_work pictavo-app-bench

# The pictures as static files at the paths the set pages name, and for each road its
# pictures in saving order: "path file", the file being the demo site's own.
python3 - "$root" "$work" <<'PY'
import os, shutil, sys
root, work = sys.argv[1:3]
sys.path.insert(0, root + '/tools/demo_site')
import demo_site
def pictures(sets):
    return [(demo_site.picture_path(s['id'], k), demo_site.picture_file(s['id'], k))
            for s in sets for k in range(1, s['pictures'] + 1)]
def katong(catalogue):
    return next(c for c in catalogue if c['key'] == 'katong')['pages'][0]
roads = {'set': pictures(katong(demo_site.build_catalogue())[:1]),
         'page': pictures(katong(demo_site.build_catalogue(set_pictures=10)))}
assert len(roads['set']) == 100 and len(roads['page']) == 200, {k: len(v) for k, v in roads.items()}
for road, listed in roads.items():
    with open('%s/%s.pictures' % (work, road), 'w') as out:
        for path, name in listed:
            out.write('%s %s\n' % (path, name))
            os.makedirs(os.path.dirname(work + '/site' + path), exist_ok=True)
            shutil.copy(root + '/tools/demo_site/pictures/' + name, work + '/site' + path)
PY
chmod -R a+rX "$work/site"

read -r nginx_port site_port page_site_port < <(loopback_ports 3)
write_nginx_conf "$work/nginx" <<CONF
  default_type image/jpeg;
  access_log off;
  server { listen 127.0.0.1:$nginx_port; root $work/site; }
CONF
start_nginx "$work/nginx"
pids+=("$nginx_pid")
pictures="http://127.0.0.1:$nginx_port"
if [ "$rtt" != 0 ]; then
  python3 "$root/bench/app/latency_proxy.py" --target "$nginx_port" --rtt "$rtt" --log "$work/proxy.log" \
    > "$work/proxy-port" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/proxy-port" ] && break; sleep 0.1; done
  pictures="http://127.0.0.1:$(cat "$work/proxy-port")"
fi

# Two demo sites: the default one (the set of 100), and one with every set of 10 pictures (a page
# of 20 such sets).
python3 "$root/tools/demo_site/demo_site.py" --port "$site_port" --picture-origin "$pictures" >/dev/null 2>&1 &
pids+=($!)
python3 "$root/tools/demo_site/demo_site.py" --port "$page_site_port" --picture-origin "$pictures" \
  --set-pictures 10 >/dev/null 2>&1 &
pids+=($!)
declare -A origin=([set]="http://127.0.0.1:$site_port" [page]="http://127.0.0.1:$page_site_port")
for road in set page; do
  # The addresses for the tools: aria2c and curl are told where each goes, wget keeps the path.
  awk -v o="$pictures" '{print o $1}' "$work/$road.pictures" > "$work/$road.urls"
  awk -v o="$pictures" '{print o $1; print "  out=" substr($1, 2)}' "$work/$road.pictures" \
    > "$work/$road.aria"
  awk -v o="$pictures" -v d="$work/out" '{printf "url = \"%s%s\"\noutput = \"%s%s\"\n", o, $1, d, $1}' \
    "$work/$road.pictures" > "$work/$road.curl"
done
first=$(head -1 "$work/set.urls")
for _ in $(seq 100); do
  curl -s -o /dev/null "${origin[set]}/qqtouxiang/" && curl -s -o /dev/null "${origin[page]}/qqtouxiang/" &&
    curl -s -o /dev/null "$first" && break
  sleep 0.1
done

start_display_and_prefix

seconds() {  # runs a command quietly, prints its wall time in seconds
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  echo "$(date +%s.%N) - $start" | bc -l
}
fresh() { rm -rf "$work/out" "$work/settings"; mkdir -p "$work/out" "$work/settings"; : > "$work/proxy.log"; }

# Every picture of ROAD saved byte for byte, and nothing else: by a tool at its address's
# path under out/, by the program in the sets' folders, numbered by their places in the set.
check_saved() {  # CLIENT ROAD program|tool
  python3 - "$root" "$work" "$2" "$3" <<'PY' || { echo "$1 did not save the pictures of the $2 road" >&2; exit 1; }
import filecmp, os, re, sys
root, work, road, kind = sys.argv[1:5]
expected = [line.split() for line in open('%s/%s.pictures' % (work, road))]
# The program's record of saved pictures and its kept queue live beside it, in its folder.
files = sorted(os.path.join(d, f) for d, _, names in os.walk(work + '/out') for f in names
               if not (d == work + '/out' and f in ('pictavo_archive.txt', 'pictavo_queue.txt')))
def same(path, name):
    return filecmp.cmp(path, root + '/tools/demo_site/pictures/' + name, shallow=False)
if kind == 'tool':
    wanted = sorted(work + '/out' + path for path, _ in expected)
    bad = [path for path, name in expected if not os.path.isfile(work + '/out' + path) or not same(work + '/out' + path, name)]
else:
    # Each set's pictures numbered by their places in its list, in its folder; two titles
    # that give one folder name share it, the second set's names taking a "(1)".
    per = len(expected) // (1 if road == 'set' else 20)
    folders = {}
    for path in files:
        m = re.fullmatch(r'转载注明出处QQ：4827163950（(\d+)）(\(\d+\))?\.jpg', os.path.basename(path))
        if m:
            folders.setdefault((os.path.dirname(path), m.group(2) or ''), {})[int(m.group(1))] = path
    wanted = sorted(path for numbered in folders.values() for path in numbered.values())
    def holds(folder, pictures):
        numbered = folders[folder]
        return sorted(numbered) == list(range(1, len(pictures) + 1)) and all(
            same(numbered[n], name) for n, (_, name) in enumerate(pictures, start=1))
    bad, unused = [], sorted(folders)
    for first in range(0, len(expected), per):
        folder = next((f for f in unused if holds(f, expected[first:first + per])), None)
        if folder is None:
            bad.append('set %d' % (first // per + 1))
        else:
            unused.remove(folder)
    bad += ['folder %s%s' % (os.path.basename(f), suffix) for f, suffix in unused]
extra = sorted(set(files) - set(wanted))
if bad or extra:
    print('%d of %d pictures missing or different (%s), %d other files (%s)'
          % (len(bad), len(expected), bad[:5], len(extra), extra[:5]), file=sys.stderr)
    sys.exit(1)
PY
}

# Where a program run's time went at the proxy (its log since the last call): requests that
# waited for their connection's handshake, and the time no picture was asked for or coming.
proxy_summary() {
  [ "$rtt" != 0 ] || return 0
  sleep 0.5  # the connections' last records
  python3 - "$work/proxy.log" "$rtt" <<'PY'
import json, sys
used = [r for r in map(json.loads, open(sys.argv[1])) if r['first_request'] is not None and r['last_answer']]
rtt = float(sys.argv[2]) / 1000
held = [r['held'] for r in used if r['held'] > 0.001]
spans = sorted((r['first_request'], r['last_answer']) for r in used)
idle, reach = 0.0, spans[0][0]
for start, end in spans:
    idle += max(0.0, start - reach)
    reach = max(reach, end)
print('%d connections, %d requests; %d waited for the handshake, %.0f ms in all (%.1f round trips); '
      'nothing asked or coming for %.2f of %.2f s'
      % (len(used), sum(r['chunks_in'] for r in used), len(held), sum(held) * 1000, sum(held) / rtt, idle,
         reach - spans[0][0]))
PY
  : > "$work/proxy.log"
}

# program_bench's time in seconds for ROAD with N at once (OLD: the older build's; OPTION:
# one of program_bench's own), its pictures checked; the last lines it printed are in
# $work/printed.
program() {  # set|page N [old|--queue-window]
  local out ms
  fresh
  if [ "${3:-}" = old ]; then
    out=$(/usr/lib/wine/wine64 "$old_bench" "${origin[$1]}" "$(windows_path "$work/out")" 2>&1) || true
    ms=$(sed -n 's/^batch-100 \([0-9.]*\) ms.*/\1/p' <<< "$out")
  else
    out=$(/usr/lib/wine/wine64 "$bench" "${origin[$1]}" "$(windows_path "$work/out")" \
      "$(windows_path "$work/settings")" "$1" "$2" ${3:+"$3"} 2>&1) || true
    ms=$(sed -n 's/^\(set\|page\)-[0-9]* \([0-9.]*\) ms.*/\2/p' <<< "$out")
  fi
  echo "$out" > "$work/printed"
  proxy_summary >> "$work/printed"
  [ -n "$ms" ] || { echo "program_bench ($1, $2 at once${3:+, $3}): $out" >&2; exit 1; }
  check_saved "program ($1, $2 at once${3:+, $3})" "$1" program
  echo "$ms / 1000" | bc -l
}
tool() {  # ROAD NAME COMMAND...: the tool's time, its pictures checked
  local road=$1 name=$2 s
  shift 2
  fresh
  s=$(seconds "$@")
  check_saved "$name" "$road" tool
  echo "$s"
}

stats() {  # median min max of the numbers given
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%.3f %.3f %.3f", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
median() { stats "$@" | cut -d' ' -f1; }

if [ -n "$queue_window" ]; then
  # The page with the queue window open against closed, the order swapped every round so
  # that neither always runs on a warmer machine.
  declare -A wall cpu
  ui_cpu() { sed -n 's/.*window.s thread \([0-9.]*\) ms CPU.*/\1/p' "$work/printed"; }
  for round in $(seq "$rounds"); do
    for n in 1 4; do
      if [ $((round % 2)) = 1 ]; then order="closed open"; else order="open closed"; fi
      for how in $order; do
        wall[$how$n]+="$(program page "$n" $([ "$how" = open ] && echo --queue-window)) "
        cpu[$how$n]+="$(ui_cpu) "
      done
    done
  done
  echo "A page of 20 sets of 10 pictures (\"下载本页全部套图\"), round trip ${rtt} ms, $rounds rounds"
  printf '  %-32s %9s %9s %9s %18s\n' "" "median s" "min s" "max s" "window's thread ms"
  for n in 1 4; do
    for how in closed open; do
      read -r m low high <<< "$(stats ${wall[$how$n]})"
      printf '  %-32s %9s %9s %9s %18.0f\n' "$n at once, queue window $how" "$m" "$low" "$high" \
        "$(median ${cpu[$how$n]})"
    done
  done
  for n in 1 4; do
    read -r -a opened <<< "${wall[open$n]}"
    read -r -a closed <<< "${wall[closed$n]}"
    read -r -a opened_cpu <<< "${cpu[open$n]}"
    read -r -a closed_cpu <<< "${cpu[closed$n]}"
    ratios=()
    cpu_ratios=()
    for i in "${!opened[@]}"; do
      ratios+=("$(echo "${opened[$i]} / ${closed[$i]}" | bc -l)")
      cpu_ratios+=("$(echo "${opened_cpu[$i]} / ${closed_cpu[$i]}" | bc -l)")
    done
    read -r m low high <<< "$(stats "${ratios[@]}")"
    echo "$n at once, open ÷ closed, round by round: median $m (min $low, max $high)"
    read -r m low high <<< "$(stats "${cpu_ratios[@]}")"
    echo "$n at once, the window's thread, open ÷ closed: median $m (min $low, max $high)"
  done
  exit 0
fi

declare -A times at_proxy
fetch=""
for round in $(seq "$rounds"); do
  times[set1]+="$(program set 1) "
  fetch=$(grep '^fetch-to-list' "$work/printed" || true)
  at_proxy[set1]=$(tail -1 "$work/printed")
  times[set4]+="$(program set 4) "
  at_proxy[set4]=$(tail -1 "$work/printed")
  if [ -n "$old_bench" ]; then
    times[old]+="$(program set 1 old) "
    at_proxy[old]=$(tail -1 "$work/printed")
  fi
  times[wget]+="$(tool set "wget -i" wget -q -x -nH -P "$work/out" -i "$work/set.urls") "
  times[curl]+="$(tool set curl curl -s --create-dirs -K "$work/set.curl") "
  times[aria1]+="$(tool set "aria2c -j1" aria2c -q -j1 --file-allocation=none -i "$work/set.aria" -d "$work/out") "
  times[aria4]+="$(tool set "aria2c -j4" aria2c -q -j4 --file-allocation=none -i "$work/set.aria" -d "$work/out") "
  times[page1]+="$(program page 1) "
  at_proxy[page1]=$(tail -1 "$work/printed")
  times[page4]+="$(program page 4) "
  at_proxy[page4]=$(tail -1 "$work/printed")
  times[pwget]+="$(tool page "wget -i" wget -q -x -nH -P "$work/out" -i "$work/page.urls") "
  times[paria4]+="$(tool page "aria2c -j4" aria2c -q -j4 --file-allocation=none -i "$work/page.aria" -d "$work/out") "
done

median() { stats "$@" | cut -d' ' -f1; }
table() {  # TITLE BASE1 BASE4 KEY=NAME...: rows, with the two program rows' medians over each
  local title=$1 one four key name low high m
  one=$(median ${times[$2]})
  four=$(median ${times[$3]})
  shift 3
  echo "$title"
  printf '  %-27s %9s %9s %9s %16s %16s\n' "" "median s" "min s" "max s" "1 at once ÷ it" "4 at once ÷ it"
  for entry in "$@"; do
    key=${entry%%=*}
    name=${entry#*=}
    read -r m low high <<< "$(stats ${times[$key]})"
    printf '  %-27s %9s %9s %9s %15.2f %15.2f\n' "$name" "$m" "$low" "$high" \
      "$(echo "$one / $m" | bc -l)" "$(echo "$four / $m" | bc -l)"
  done
}
rows=("set1=program, 1 at once" "set4=program, 4 at once")
[ -z "$old_bench" ] || rows+=("old=program before, 1 at once")
table "100 pictures from nginx on loopback, round trip ${rtt} ms, $rounds rounds" set1 set4 "${rows[@]}" \
  "wget=wget -i" "curl=curl, one process" "aria1=aria2c -j1" "aria4=aria2c -j4"
echo
table "A page of 20 sets of 10 pictures (\"下载本页全部套图\"), round trip ${rtt} ms, $rounds rounds" page1 page4 \
  "page1=program, 1 at once" "page4=program, 4 at once" "pwget=wget -i, 200 addresses" \
  "paria4=aria2c -j4, 200 addresses"
if [ -n "$old_bench" ]; then
  # Round by round, so that a slow spell of the machine falls on both.
  read -r -a now <<< "${times[set1]}"
  read -r -a then <<< "${times[old]}"
  ratios=()
  for i in "${!now[@]}"; do ratios+=("$(echo "${now[$i]} / ${then[$i]}" | bc -l)"); done
  read -r m low high <<< "$(stats "${ratios[@]}")"
  echo "program, 1 at once ÷ before, round by round: median $m (min $low, max $high)"
fi
[ -z "$fetch" ] || echo "program, from \"获取\" to a filled list (last round): ${fetch#fetch-to-list }"
if [ "$rtt" != 0 ]; then
  echo "At the proxy, the program's runs of the last round:"
  for key in set1 set4 old page1 page4; do
    [ -n "${at_proxy[$key]:-}" ] || continue
    case $key in
      set1) name="set, 1 at once" ;; set4) name="set, 4 at once" ;; old) name="set, before" ;;
      page1) name="page, 1 at once" ;; page4) name="page, 4 at once" ;;
    esac
    echo "  $name: ${at_proxy[$key]}"
  done
fi

# The process over a queued page: counted from inside, in runs of their own.
for n in 1 4; do
  fresh
  out=$(/usr/lib/wine/wine64 "$bench" "${origin[page]}" "$(windows_path "$work/out")" \
    "$(windows_path "$work/settings")" page "$n" --counts 2>&1) || { echo "program_bench (counts): $out" >&2; exit 1; }
  check_saved "program (page, $n at once, counted)" page program
  echo "the program over the page, $n at once:"
  sed -n 's/^counts /  /p' <<< "$out"
done
