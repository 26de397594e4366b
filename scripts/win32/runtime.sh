# Where the 32-bit runtime lives and how 32-bit Wine is run from it; sourced by the
# scripts beside this file.
win32_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
win32_cache=${PICTAVO_CACHE:-$HOME/.cache/pictavo}/win32
# The emulator is rebuilt when a patch or the Debian release changes; Wine follows the
# wine64 this machine has (wine32:i386 must be the very same version).
qemu_patches=("$win32_here"/qemu-i386-*.patch)
qemu_key=$(. /etc/os-release && echo "debian$VERSION_ID")-$(cat "${qemu_patches[@]}" | sha256sum | cut -c1-12)
wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || echo none)
win32_qemu=$win32_cache/qemu-$qemu_key/qemu-i386
win32_root=$win32_cache/wine32-$wine_version
win32_prefix=$win32_cache/prefix-$wine_version
win32_wineserver=/usr/lib/wine/wineserver64
# Our own binfmt_misc entry name, so that no other entry for i386 programs is touched.
win32_binfmt=pictavo-i386

# win32_env PREFIX: the environment 32-bit Wine runs in. The Wine server is the native
# 64-bit one: it serves 32-bit clients as well, and runs at full speed.
win32_env() {
  export WINEPREFIX=$1 WINEARCH=win32 QEMU_LD_PREFIX=$win32_root WINESERVER=$win32_wineserver
  export WINEDEBUG=${WINEDEBUG:--all}
  # No debugger on a crash (under the emulator it would hang the program), no menu entries.
  case ${WINEDLLOVERRIDES:-} in
    *winedbg*) ;;
    *) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winedbg.exe,winemenubuilder.exe=d" ;;
  esac
}

win32_free_display() {
  local n
  for n in $(seq 141 190); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then echo ":$n"; return 0; fi
  done
  return 1
}
