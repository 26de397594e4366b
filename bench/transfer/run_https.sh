#!/usr/bin/env bash
# The transfer service over TLS against curl (OpenSSL) on the same nginx on loopback: one
# large file with 1 and 5 connections. The service is the win64 build running under
# wine64 (SChannel in Wine, GnuTLS underneath), so the figure says what Wine's TLS costs
# as much as what ours does; curl runs natively. nginx gets a certificate from a test CA
# made here, trusted only in the benchmark's own Wine prefix.
# Usage: bench/transfer/run_https.sh [MEGABYTES] (default 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PICTAVO_BENCH_BUILD_WIN64:-$root/build-transfer-bench-win64}
megabytes=${1:-200}
bytes=$((megabytes * 1024 * 1024))
wine=/usr/lib/wine/wine64

command -v curl >/dev/null || { echo "missing curl"; exit 1; }
source "$root/tests/web/transfer/nginx/loopback_nginx.sh"
need_nginx

cache=${PICTAVO_CACHE:-$HOME/.cache/pictavo}
jpeg=$(ls -d "$cache"/libjpeg-turbo-*-x86_64-w64-mingw32 | head -n 1)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/win64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DPICTAVO_JPEG_PREFIX="$jpeg" >/dev/null
cmake --build "$build" -j2 --target pictavo_transfer_bench trust_test_ca >/dev/null
bench="$build/bench/transfer/pictavo_transfer_bench.exe"
trust="$build/tests/web/transfer/trust_test_ca.exe"

export WINEPREFIX=${PICTAVO_BENCH_WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/scripts/wine-prefix" "$WINEPREFIX"

work=$(mktemp -d /tmp/pictavo-https-bench.XXXXXX)
chmod 755 "$work"  # nginx's workers read the files as another user
winpath() { echo "Z:${1//\//\\}"; }
nginx_pid=""
cleanup() {
  "$wine" "$trust" remove "$(winpath "$work/certs/ca.der")" >/dev/null 2>&1 || true
  stop_nginx
  [ -n "${PICTAVO_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/web/transfer/tls/make_test_certs.sh" "$work/certs"
mkdir -p "$work/files"
head -c "$bytes" /dev/urandom > "$work/files/big.bin"
chmod 755 "$work/files"
chmod 644 "$work/files/big.bin"
read -r port plain_port < <(loopback_ports 2)
write_nginx_conf "$work" 2 64 <<CONF
  log_format tls '\$status \$ssl_protocol';
  access_log $work/access.log tls;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/certs/good.pem;
    ssl_certificate_key $work/certs/good.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $work/files;
  }
  # The same file in plain HTTP: what the service costs under Wine without TLS.
  server {
    listen 127.0.0.1:$plain_port;
    root $work/files;
  }
CONF
start_nginx "$work"
url="https://localhost:$port/big.bin"
wait_for_nginx "$work" --cacert "$work/certs/ca.pem" "$url" -r 0-0
"$wine" "$trust" add "$(winpath "$work/certs/ca.der")"

seconds() {  # runs a command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf '%.3f'
}
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }

# Warm the page cache and Wine (its first start in a prefix is slow).
curl -s -o /dev/null --cacert "$work/certs/ca.pem" "$url"
"$wine" "$bench" single "$url" "$(winpath "$work/out/warm.bin")" 1 >/dev/null 2>&1 || true

declare -A t
fresh; t[ours1]=$("$wine" "$bench" single "$url" "$(winpath "$work/out/a.bin")" 1 | tr -d '\r')
fresh; t[ours5]=$("$wine" "$bench" single "$url" "$(winpath "$work/out/a.bin")" 5 | tr -d '\r')
cmp -s "$work/out/a.bin" "$work/files/big.bin" || { echo "transfer service: file differs"; exit 1; }
fresh; t[plain5]=$("$wine" "$bench" single "http://127.0.0.1:$plain_port/big.bin" "$(winpath "$work/out/a.bin")" 5 | tr -d '\r')
fresh; t[curlPlain]=$(seconds curl -s -o "$work/out/a.bin" "http://127.0.0.1:$plain_port/big.bin")
fresh; t[curl]=$(seconds curl -s --cacert "$work/certs/ca.pem" -o "$work/out/a.bin" "$url")
protocols=$(awk '{print $2}' "$work/access.log" | sort | uniq -c | xargs)

mb() { echo "$megabytes / $1" | bc -l | xargs printf '%.0f'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
echo "one ${megabytes} MB file over TLS from nginx on loopback (the service under wine64; curl native)"
printf '  %-28s %8ss %6s MB/s\n' "transfer service, 1 conn" "${t[ours1]}" "$(mb "${t[ours1]}")"
printf '  %-28s %8ss %6s MB/s\n' "transfer service, 5 conns" "${t[ours5]}" "$(mb "${t[ours5]}")"
printf '  %-28s %8ss %6s MB/s  x%s (curl time / ours with 5)\n' "curl" "${t[curl]}" "$(mb "${t[curl]}")" \
  "$(ratio "${t[curl]}" "${t[ours5]}")"
echo "  TLS versions nginx saw (requests): $protocols"
echo "the same file in plain HTTP"
printf '  %-28s %8ss %6s MB/s\n' "transfer service, 5 conns" "${t[plain5]}" "$(mb "${t[plain5]}")"
printf '  %-28s %8ss %6s MB/s  x%s (curl time / ours with 5)\n' "curl" "${t[curlPlain]}" "$(mb "${t[curlPlain]}")" \
  "$(ratio "${t[curlPlain]}" "${t[plain5]}")"
