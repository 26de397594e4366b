# shellcheck shell=bash
# Sourced by the test wrappers and benchmarks that serve files from nginx on loopback.
# nginx runs in the foreground as a child of the calling script, in a directory of its own
# (nginx.conf, logs, pid, temp files), so the caller's EXIT trap can stop it and remove it
# all; nothing here sets a trap.

# Sets nginx to the server's path, or fails saying how to get it.
need_nginx() {
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || { echo "nginx is missing (scripts/setup installs nginx-light)"; return 1; }
}

# Prints N distinct free ports on 127.0.0.1 on one line: all are held open together while
# they are picked, so none comes twice.
loopback_ports() {
  python3 - "$1" <<'PY'
import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
PY
}

# Fills DIR with the random files the transfer tests fetch, DIR/SIZE.bin; nginx's workers
# run as another user, so they must be able to read them.
make_test_files() {
  mkdir -p "$1"
  local size
  for size in 40960 153600 1048576 5242880; do
    head -c "$size" /dev/urandom > "$1/$size.bin"
  done
  chmod 755 "$1"
  chmod 644 "$1"/*
}

# Writes DIR/nginx.conf: WORKERS processes (default 1) of CONNECTIONS connections each
# (default 256), logs, pid and every temp file under DIR, then the http{} block's own
# lines read from stdin.
write_nginx_conf() {
  local dir=$1 workers=${2:-1} connections=${3:-256}
  mkdir -p "$dir/temp"
  {
    cat <<CONF
worker_processes $workers;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections $connections; }
http {
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
CONF
    cat
    echo "}"
  } > "$dir/nginx.conf"
}

# Starts nginx on DIR/nginx.conf in the background; nginx_pid is its pid, DIR/start.log
# what it said on stderr.
start_nginx() {
  "$nginx" -p "$1" -c "$1/nginx.conf" -g 'daemon off;' 2> "$1/start.log" &
  nginx_pid=$!
}

# Waits up to five seconds for curl with ARGS to get an answer from the nginx started on
# DIR; fails, showing DIR's start.log and error.log, if nginx has exited meanwhile.
wait_for_nginx() {
  local dir=$1 _
  shift
  for _ in $(seq 100); do
    curl -s -o /dev/null "$@" && return 0
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$dir/start.log" "$dir/error.log" 2>/dev/null; return 1; }
    sleep 0.05
  done
}

# Stops the nginx start_nginx started, if any. It may have exited already; under set -e a
# failed kill would end the caller's EXIT trap before it removes anything.
stop_nginx() {
  [ -z "${nginx_pid:-}" ] || { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
}
