# The part the program benches (run.sh, busy_host.sh) share: their options, a work folder
# cleaned up on leaving, the program's display and its Wine prefix. Sourced, not run; the
# bench sets its defaults first.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/win64
display=""
declare -A bench_options=()  # the bench's own options, each taking one value: option → variable
declare -A bench_flags=()    # and those taking none, each setting its variable to 1

# --rounds N, --display :N, -h/--help (the bench's opening comment), a BUILD_DIR, and the
# options in bench_options and bench_flags.
parse_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --rounds) rounds=$2; shift 2 ;;
      --display) display=$2; shift 2 ;;
      -h|--help) awk 'NR > 1 { if (!/^#/) exit; print }' "$0"; exit 0 ;;
      *)
        if [ -n "${bench_flags[$1]:-}" ]; then
          printf -v "${bench_flags[$1]}" '%s' 1
          shift
        elif [ -n "${bench_options[$1]:-}" ]; then
          printf -v "${bench_options[$1]}" '%s' "$2"
          shift 2
        else
          build=$1
          shift
        fi
        ;;
    esac
  done
}

need_tools() {  # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
  done
}

# bench: the build's program_bench.
need_program_bench() {
  bench="$build/bench/app/program_bench.exe"
  [ -f "$bench" ] || { echo "no $bench: cmake --build $build --target program_bench"; exit 1; }
}

# work: a folder of its own under /tmp named PREFIX.XXXXXX; on leaving, the Wine server of
# its prefix and every process in pids end and the folder goes.
make_work() {  # PREFIX
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  chmod 755 "$work"
  pids=()
  trap cleanup EXIT
}
cleanup() {
  local p
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# The program draws real windows: a display of its own (the first free one from :141
# unless --display named one), then the prefix under $work, and the Chinese locale the
# program runs in.
start_display_and_prefix() {
  local n
  if [ -z "$display" ]; then
    for n in $(seq 141 190); do
      if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    done
  fi
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  bash "$root/scripts/wine-prefix" "$WINEPREFIX"
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
}

windows_path() { echo "Z:${1//\//\\}"; }

stats() {  # median min max of the numbers given
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%.3f %.3f %.3f", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
