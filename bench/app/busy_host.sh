#!/usr/bin/env bash
# The program against a busy host: the demo site's set of 100 pictures saved with
# "开始下载" and 8 at once from a host that answers two requests at a time and the rest
# "503" with "Retry-After: 1" (as a host with a connection limit does), next to the same
# set with 2 at once from the same host without the limit. The host (bench/app's
# picture_host, on the test server) sends each answer at RATE bytes a second (default
# 262144), so that two at a time is what it can give. Every run starts from an empty
# program folder and settings directory and must save every picture byte for byte; the
# set's time is the program's own (from the click to the end message). Several rounds, the
# two in turn within each; prints the medians and the ratio round by round.
# Usage: bench/app/busy_host.sh [--rounds N] [--rate BYTES_PER_S] [--display :N] [BUILD_DIR]
#   BUILD_DIR: a win64 build with program_bench and picture_host built (default build/win64);
#   picture_host runs from build/native when that has it, else under wine64.
set -euo pipefail
source "$(dirname "$0")/common.sh"
rounds=5
rate=262144
bench_options=([--rate]=rate)
parse_options "$@"
need_tools curl Xvfb python3 bc /usr/lib/wine/wine64
need_program_bench
host=("$root/build/native/bench/app/picture_host")
if [ ! -x "${host[0]}" ]; then
  host=(/usr/lib/wine/wine64 "$build/bench/app/picture_host.exe")
  [ -f "${host[1]}" ] || { echo "no picture_host: cmake --build $build --target picture_host"; exit 1; }
fi

make_work pictavo-busy-bench

# The set's pictures as static files at the paths its page names, in list order.
python3 - "$root" "$work" <<'PY'
import os, shutil, sys
root, work = sys.argv[1:3]
sys.path.insert(0, root + '/tools/demo_site')
import demo_site
first = next(c for c in demo_site.build_catalogue() if c['key'] == 'katong')['pages'][0][0]
assert first['pictures'] == 100, first['pictures']
with open(work + '/set.pictures', 'w') as out:
    for k in range(1, 101):
        path, name = demo_site.picture_path(first['id'], k), demo_site.picture_file(first['id'], k)
        out.write('%s %s\n' % (path, name))
        os.makedirs(os.path.dirname(work + '/site' + path), exist_ok=True)
        shutil.copy(root + '/tools/demo_site/pictures/' + name, work + '/site' + path)
PY
chmod -R a+rX "$work/site"

# The two hosts, each serving for as long as the rounds can take.
start_host() {  # MOST: prints the host's port
  "${host[@]}" "$work/site" "$rate" "$1" 3600 > "$work/host-$1" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/host-$1" ] && break; sleep 0.1; done
}
start_host 0
start_host 2
plain_port=$(head -1 "$work/host-0")
busy_port=$(head -1 "$work/host-2")
read -r plain_site busy_site < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])')

python3 "$root/tools/demo_site/demo_site.py" --port "$plain_site" --picture-origin "http://127.0.0.1:$plain_port" \
  >/dev/null 2>&1 &
pids+=($!)
python3 "$root/tools/demo_site/demo_site.py" --port "$busy_site" --picture-origin "http://127.0.0.1:$busy_port" \
  >/dev/null 2>&1 &
pids+=($!)
for port in "$plain_site" "$busy_site"; do
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/qqtouxiang/" && break; sleep 0.1; done
done

start_display_and_prefix

# Every picture in the set's folder under its number, byte for byte, and nothing else.
check_saved() {
  python3 - "$root" "$work" <<'PY'
import filecmp, os, re, sys
root, work = sys.argv[1:3]
expected = [line.split() for line in open(work + '/set.pictures')]
# The program's record of saved pictures lives beside it, in its folder.
files = [os.path.join(d, f) for d, _, names in os.walk(work + '/out') for f in names
         if not (d == work + '/out' and f == 'pictavo_archive.txt')]
numbered = {}
for path in files:
    m = re.fullmatch(r'转载注明出处QQ：4827163950（(\d+)）\.jpg', os.path.basename(path))
    if m:
        numbered[int(m.group(1))] = path
bad = [n for n, (_, name) in enumerate(expected, start=1)
       if n not in numbered or not filecmp.cmp(numbered[n], root + '/tools/demo_site/pictures/' + name, shallow=False)]
if bad or len(files) != len(expected):
    sys.exit('%d of %d pictures missing or different (%s), %d files in all' % (len(bad), len(expected), bad[:5], len(files)))
PY
}

run() {  # SITE_PORT N: the set's time in seconds with N at once
  local out ms
  rm -rf "$work/out" "$work/settings"
  mkdir -p "$work/out" "$work/settings"
  out=$(/usr/lib/wine/wine64 "$bench" "http://127.0.0.1:$1" "$(windows_path "$work/out")" \
    "$(windows_path "$work/settings")" set "$2" 2>&1) || true
  ms=$(sed -n 's/^set-100 \([0-9.]*\) ms.*/\1/p' <<< "$out")
  [ -n "$ms" ] || { echo "program_bench ($2 at once): $out" >&2; exit 1; }
  check_saved || { echo "program_bench ($2 at once) did not save the set" >&2; exit 1; }
  echo "$ms / 1000" | bc -l
}

busy=()
plain=()
ratios=()
for _ in $(seq "$rounds"); do
  b=$(run "$busy_site" 8)
  p=$(run "$plain_site" 2)
  busy+=("$b")
  plain+=("$p")
  ratios+=("$(echo "$b / $p" | bc -l)")
done
echo "The set of 100 pictures, each answer sent at $rate bytes/s, $rounds rounds (median, min, max):"
echo "  8 at once, a host that serves 2 and answers the rest 503 + Retry-After: 1: $(stats "${busy[@]}") s"
echo "  2 at once, the same host without the limit:                              $(stats "${plain[@]}") s"
echo "  the first ÷ the second, round by round:                                   $(stats "${ratios[@]}")"
