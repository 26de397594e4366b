/* Reserves address space in ever smaller blocks until none is left and prints how much
   it got. A 32-bit program on 64-bit Windows or under 32-bit Wine on a 64-bit kernel
   gets about 1.9 GB; under Debian 12's qemu-i386 32-bit Wine gets about 130 MB, because
   the emulator puts the stack inside the low memory Wine reserves at start, and Wine
   then gives that reservation up (qemu-i386-high-mmap-base.patch). */
#include <windows.h>
#include <stdio.h>

int main(void) {
  SIZE_T total = 0, block = 16 << 20;
  while (block >= 65536) {
    if (VirtualAlloc(NULL, block, MEM_RESERVE, PAGE_NOACCESS)) {
      total += block;
    } else {
      block /= 2;
    }
  }
  printf("reserved %lu MB\n", (unsigned long)(total >> 20));
  return 0;
}
