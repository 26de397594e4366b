#!/usr/bin/env bash
# Runs a test program against a real nginx on loopback, started here with three servers
# over the same files: plain; "max_ranges 0" (ranges ignored); and a hotlink-style rule
# that answers 403 to any request with a Range header. The program finds them through
# PICTAVO_NGINX_DIR: origins (one "name url" per line), files/, access-NAME.log.
# Usage: with_nginx.sh PROGRAM [ARGS...]
set -euo pipefail
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is missing (scripts/setup installs nginx-light)"; exit 1; }

dir=$(mktemp -d /tmp/pictavo-nginx.XXXXXX)
chmod 755 "$dir"
pid=""
cleanup() {
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/files" "$dir/temp"
for size in 40960 153600 1048576 5242880; do
  head -c "$size" /dev/urandom > "$dir/files/$size.bin"
done
chmod 755 "$dir/files"
chmod 644 "$dir/files"/*

read -r p1 p2 p3 < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
PY
)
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
cat > "$dir/nginx.conf" <<CONF
worker_processes 1;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 256; }
http {
  default_type application/octet-stream;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
$(server plain "$p1" "")
$(server noranges "$p2" "max_ranges 0;")
$(server refuse "$p3" 'location / { if ($http_range) { return 403; } }')
}
CONF
printf 'plain http://127.0.0.1:%s\nnoranges http://127.0.0.1:%s\nrefuse http://127.0.0.1:%s\n' "$p1" "$p2" "$p3" > "$dir/origins"

"$nginx" -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' 2> "$dir/start.log" &
pid=$!
for port in "$p1" "$p2" "$p3"; do
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/40960.bin" && break
    kill -0 "$pid" 2>/dev/null || { cat "$dir/start.log" "$dir/error.log" 2>/dev/null; exit 1; }
    sleep 0.05
  done
done
PICTAVO_NGINX_DIR=$dir "$@"
