#!/usr/bin/env bash
# Runs a Windows test program under Wine against TLS servers on loopback, all started here
# with certificates made now by a test CA:
#   plain, noranges, refuse   nginx over TLS as with_nginx.sh has them over HTTP
#   wrongname, selfsigned, expired   nginx with a certificate that must be refused
#   oldtls                    nginx speaking only TLS 1.0 and 1.1, which must be refused
#   handshake-cut, body-cut   tls_fault_server.py
#   connect-proxy             tls_fault_server.py's tunnelling proxy (its log: proxy.log)
#   redirect                  plain HTTP nginx answering 301 to the same path on "plain"
# The test CA goes into the LocalMachine Root store of WINEPREFIX (the tests' own prefix)
# for the program's run and out again afterwards; the machine's own store is not touched.
# The program finds the servers through PICTAVO_TLS_DIR (a Windows path): origins (one
# "name url" per line), files/, access-NAME.log.
# Usage: with_tls_nginx.sh WINE TRUST_EXE PROGRAM [ARGS...]
set -euo pipefail
wine=$1 trust=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../nginx/loopback_nginx.sh"
need_nginx
[ -n "${WINEPREFIX:-}" ] || { echo "WINEPREFIX must name the tests' own prefix"; exit 1; }

dir=$(mktemp -d /tmp/pictavo-tls.XXXXXX)
chmod 755 "$dir"
pids=()
trusted=""
winpath() { echo "Z:${1//\//\\}"; }
cleanup() {
  [ -z "$trusted" ] || "$wine" "$trust" remove "$(winpath "$dir/certs/ca.der")" || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
# Killed or cut off, the run still takes its CA out of the prefix.
trap 'exit 130' INT TERM HUP PIPE

bash "$here/make_test_certs.sh" "$dir/certs"
make_test_files "$dir/files"
read -r p1 p2 p3 p4 p5 p6 p7 p8 < <(loopback_ports 8)
server() {  # name port cert extra [protocols]
  cat <<CONF
  server {
    listen 127.0.0.1:$2 ssl;
    ssl_certificate $dir/certs/$3.pem;
    ssl_certificate_key $dir/certs/$3.key;
    ssl_protocols ${5:-TLSv1.2 TLSv1.3};
    root $dir/files;
    access_log $dir/access-$1.log tls;
    $4
  }
CONF
}
write_nginx_conf "$dir" <<CONF
  default_type application/octet-stream;
  log_format tls '\$remote_addr "\$request" \$status \$body_bytes_sent \$ssl_protocol';
$(server plain "$p1" good "")
$(server noranges "$p2" good "max_ranges 0;")
$(server refuse "$p3" good 'location / { if ($http_range) { return 403; } }')
$(server wrongname "$p4" wrongname "")
$(server selfsigned "$p5" selfsigned "")
$(server expired "$p6" expired "")
$(server oldtls "$p8" good 'ssl_ciphers DEFAULT:@SECLEVEL=0;' 'TLSv1 TLSv1.1')
  server {
    listen 127.0.0.1:$p7;
    access_log $dir/access-redirect.log tls;
    return 301 https://localhost:$p1\$request_uri;
  }
CONF

start_nginx "$dir"
pids+=("$nginx_pid")
python3 "$here/tls_fault_server.py" "$dir/certs/good.pem" "$dir/certs/good.key" "$dir/proxy.log" > "$dir/fault-ports" &
pids+=($!)
wait_for_nginx "$dir" --cacert "$dir/certs/ca.pem" "https://localhost:$p1/40960.bin"
for _ in $(seq 100); do [ "$(wc -l < "$dir/fault-ports")" -ge 3 ] && break; sleep 0.05; done
{
  printf 'plain https://localhost:%s\nnoranges https://localhost:%s\nrefuse https://localhost:%s\n' "$p1" "$p2" "$p3"
  printf 'wrongname https://localhost:%s\nselfsigned https://localhost:%s\nexpired https://localhost:%s\n' "$p4" "$p5" "$p6"
  printf 'redirect http://localhost:%s\noldtls https://localhost:%s\n' "$p7" "$p8"
  awk '{ printf "%s %s://%s:%s\n", $1, $1 == "connect-proxy" ? "http" : "https", $1 == "connect-proxy" ? "127.0.0.1" : "localhost", $2 }' "$dir/fault-ports"
} > "$dir/origins"

"$wine" "$trust" add "$(winpath "$dir/certs/ca.der")"
trusted=1
PICTAVO_TLS_DIR=$(winpath "$dir") "$wine" "$@"
