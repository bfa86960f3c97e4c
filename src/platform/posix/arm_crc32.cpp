/*
 * Reads the kernel's hardware capability bits to learn whether the CPU has CRC32 instructions.
 */
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "platform/cpu_features.h"

bool HostOffersArmCrc32() {
  return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
}
