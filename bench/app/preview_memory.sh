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
python3 - "$root" "$work" <<'PY'
import struct, sys, zlib
root, work = sys.argv[1], sys.argv[2]
jpeg = bytearray(open(root + "/tools/demo_site/pictures/p01.jpg", "rb").read())
at = 2
while jpeg[at + 1] not in (0xC0, 0xC1, 0xC2):
    at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
jpeg[at + 5:at + 9] = struct.pack(">HH", 60000, 60000)
open(work + "/bomb-60000.jpg", "wb").write(jpeg)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 25000
packer = zlib.compressobj(9)
row = bytes(side + 1)
idat = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", idat) + chunk(b"IEND", b"")
open(work + "/bomb-25000.png", "wb").write(png)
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
