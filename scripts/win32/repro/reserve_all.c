/* Reserves address space in ever smaller blocks until none is left and prints how much
   it got: close to 2 GB for a 32-bit program on Windows, about 1.6 GB under our emulator,
   about 130 MB under Debian 12's qemu-i386, which puts the stack inside the low memory
   32-bit Wine reserves at start, so that Wine gives that reservation up
   (qemu-i386-high-mmap-base.patch). */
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
