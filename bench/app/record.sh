#!/usr/bin/env bash
# The record of saved pictures at 100,000 pictures (record_bench): what its making costs the
# window's thread, how long its background reading takes, and the memory it holds, for a
# compact record, a grown one (rewritten by the reading) and an earlier version's (taken
# over), under wine64 in a prefix of its own.
# Usage: bench/app/record.sh [--pictures N] [--runs N] [BUILD_DIR]
#   BUILD_DIR: a win64 build with record_bench built (default build/win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
pictures=100000
runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --pictures) pictures=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
bench="$build/bench/app/record_bench.exe"
[ -f "$bench" ] || { echo "no $bench: cmake --build $build --target record_bench"; exit 1; }
work=$(mktemp -d /tmp/pictavo-record-bench.XXXXXX)
cleanup() {
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wine64 "$bench" "$pictures" "$runs"
