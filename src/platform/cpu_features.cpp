#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

CpuFeatures DetectCpuFeatures() {
  CpuFeatures features;
#if defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    features.carrylessMultiply = (ecx & bit_PCLMUL) && (ecx & bit_SSE4_1);
  }
#elif defined(__aarch64__)
  features.armCrc32 = (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
#endif
  return features;
}
