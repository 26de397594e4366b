#!/usr/bin/env bash
# Transfer service against curl, wget and aria2c on loopback: one large file with 1 and 5
# connections, and 100 picture-sized files one after the other. Builds an optimised native
# build without sanitizers (build-transfer-bench) and serves from bench_http_server.
# Usage: bench/transfer/run.sh [MEGABYTES] (default 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PICTAVO_BENCH_BUILD:-$root/build-transfer-bench}
megabytes=${1:-200}
bytes=$((megabytes * 1024 * 1024))
port=${PICTAVO_BENCH_PORT:-18931}

for tool in curl wget aria2c; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install -y curl wget aria2)"; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/native.cmake" \
      -DPICTAVO_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target pictavo_transfer_bench pictavo_bench_http_server >/dev/null

work=$(mktemp -d /tmp/pictavo-transfer-bench.XXXXXX)
"$build/bench/transfer/pictavo_bench_http_server" "$port" 3600 > "$work/port" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$port"
big="$base/big/$bytes.bin"
bench="$build/bench/transfer/pictavo_transfer_bench"

seconds() {  # runs a command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.3f'
}
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

# Warm the server's copy of the file.
curl -s -o /dev/null "$big"

declare -A t
fresh; t[ours1]=$("$bench" single "$big" "$work/out/a.bin" 1)
fresh; t[ours5]=$("$bench" single "$big" "$work/out/a.bin" 5)
cmp -s "$work/out/a.bin" <(curl -s "$big") || { echo "transfer service: file differs"; exit 1; }
fresh; t[curl]=$(seconds curl -s -o "$work/out/a.bin" "$big")
fresh; t[aria5]=$(seconds aria2c -q -x5 -s5 -k1M --file-allocation=none --allow-overwrite=true -d "$work/out" -o a.bin "$big")

for i in $(seq 1 100); do echo "$base/pic/$i.jpg"; done > "$work/list.txt"
fresh; t[oursList]=$("$bench" list "$work/list.txt" "$work/out")
[ "$(ls "$work/out" | wc -l)" = 100 ] || { echo "transfer service: not 100 files"; exit 1; }
fresh; t[wget]=$(seconds wget -q -i "$work/list.txt" -P "$work/out")
fresh; t[ariaList]=$(seconds aria2c -q -j1 --file-allocation=none -i "$work/list.txt" -d "$work/out")
fresh; t[ariaList5]=$(seconds aria2c -q --file-allocation=none -i "$work/list.txt" -d "$work/out")

mb() { echo "$megabytes / $1" | bc -l | xargs printf '%.0f'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
echo "one ${megabytes} MB file (MB/s; time relative to ours with 5 connections)"
printf '  %-28s %8ss %6s MB/s\n' "transfer service, 1 conn" "${t[ours1]}" "$(mb "${t[ours1]}")"
printf '  %-28s %8ss %6s MB/s\n' "transfer service, 5 conns" "${t[ours5]}" "$(mb "${t[ours5]}")"
printf '  %-28s %8ss %6s MB/s  x%s\n' "curl" "${t[curl]}" "$(mb "${t[curl]}")" "$(ratio "${t[curl]}" "${t[ours5]}")"
printf '  %-28s %8ss %6s MB/s  x%s\n' "aria2c -x5" "${t[aria5]}" "$(mb "${t[aria5]}")" "$(ratio "${t[aria5]}" "${t[ours5]}")"
echo "100 files of 30000 bytes one after the other (time relative to ours)"
printf '  %-28s %8ss\n' "transfer service" "${t[oursList]}"
printf '  %-28s %8ss  x%s\n' "wget -i" "${t[wget]}" "$(ratio "${t[wget]}" "${t[oursList]}")"
printf '  %-28s %8ss  x%s\n' "aria2c -i -j1" "${t[ariaList]}" "$(ratio "${t[ariaList]}" "${t[oursList]}")"
printf '  %-28s %8ss  x%s\n' "aria2c -i (5 at once)" "${t[ariaList5]}" "$(ratio "${t[ariaList5]}" "${t[oursList]}")"
