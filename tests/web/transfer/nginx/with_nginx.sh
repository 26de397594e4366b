#!/usr/bin/env bash
# Runs a test program against a real nginx on loopback, started here with three servers
# over the same files: plain; "max_ranges 0" (ranges ignored); and a hotlink-style rule
# that answers 403 to any request with a Range header. The program finds them through
# PICTAVO_NGINX_DIR: origins (one "name url" per line), files/, access-NAME.log. A fourth,
# named in limited, is a busy host: nginx's own limit_conn lets it answer two requests at
# a time, slowly, and the rest get 503 with "Retry-After: 1".
# Usage: with_nginx.sh PROGRAM [ARGS...]
set -euo pipefail
source "$(dirname "$0")/loopback_nginx.sh"
need_nginx

dir=$(mktemp -d /tmp/pictavo-nginx.XXXXXX)
chmod 755 "$dir"
nginx_pid=""
cleanup() {
  stop_nginx
  rm -rf "$dir"
}
trap cleanup EXIT

make_test_files "$dir/files"
read -r p1 p2 p3 p4 < <(loopback_ports 4)
server() {  # name port extra
  cat <<CONF
  server {
    listen 127.0.0.1:$2;
    root $dir/files;
    access_log $dir/access-$1.log;
    $3
  }
CONF
}
write_nginx_conf "$dir" <<CONF
  default_type application/octet-stream;
  limit_conn_zone \$server_port zone=perport:1m;
$(server plain "$p1" "")
$(server noranges "$p2" "max_ranges 0;")
$(server refuse "$p3" 'location / { if ($http_range) { return 403; } }')
$(server limited "$p4" 'limit_conn perport 2; limit_conn_status 503; limit_rate 2m; add_header Retry-After 1 always;')
CONF
printf 'plain http://127.0.0.1:%s\nnoranges http://127.0.0.1:%s\nrefuse http://127.0.0.1:%s\n' "$p1" "$p2" "$p3" > "$dir/origins"
printf 'http://127.0.0.1:%s\n' "$p4" > "$dir/limited"

start_nginx "$dir"
for port in "$p1" "$p2" "$p3" "$p4"; do
  wait_for_nginx "$dir" "http://127.0.0.1:$port/40960.bin"
done
PICTAVO_NGINX_DIR=$dir "$@"
