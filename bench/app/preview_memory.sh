#!/usr/bin/env bash
# The program's resident size around previews of two picture bombs (a JPEG whose header
# claims 60000 x 60000 pixels, a PNG of 25000 x 25000 zero pixels) and of a real picture,
# under wine64 in a private Xvfb display.
# Usage: bench/app/preview_memory.sh [--gdiplus] [BUILD_DIR]
#   BUILD_DIR: a win64 build with preview_memory_bench built (default build/win64)
#   --gdiplus: also hands each file to GDI+ without the bounds (what a preview once cost)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win64
extra=()
for arg in "$@"; do
  case $arg in
    --gdiplus) extra=(--gdiplus) ;;
    *) build=$arg ;;
  esac
done
bench="$build/bench/app/preview_memory_bench.exe"
[ -f "$bench" ] || { echo "no $bench: cmake --build $build --target preview_memory_bench"; exit 1; }
work=$(mktemp -d /tmp/pictavo-preview-memory.XXXXXX)
xvfb_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The same two bombs the program's own run previews.
python3 - "$root" "$work" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + "/bench/app")
from program_preview_memory import bombs
made = bombs()
open(sys.argv[2] + "/bomb-60000.jpg", "wb").write(made["/uploads/allimg/1045/1.jpg"])
open(sys.argv[2] + "/bomb-25000.png", "wb").write(made["/uploads/allimg/1045/2.jpg"])
PY
display=""
for n in $(seq 160 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
cp "$root/tools/demo_site/pictures/p01.jpg" "$work/real.jpg"
cd "$work"
/usr/lib/wine/wine64 "$bench" "${extra[@]}" real.jpg bomb-60000.jpg bomb-25000.png real.jpg
