/*
 * Asks the processor through CPUID, or the operating system on AArch64, which fast kernels may
 * run; a feature not confirmed stays false.
 */
#include "platform/cpu_features.h"

#if defined(NORKEL_X86_KERNELS)
#include <cpuid.h>
#endif

CpuFeatures DetectCpuFeatures() {
  CpuFeatures features;
#if defined(NORKEL_X86_KERNELS)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  features.carrylessMultiply = (ecx & bit_PCLMUL) && (ecx & bit_SSE4_1);
  // 256-bit registers also need the operating system to save them.
  bool osSavesYmm = false;
  // XGETBV faults without OSXSAVE. Mask 6 requires both SSE and AVX state to be saved: a low word
  // of 7 passes, 3 does not.
  if (ecx & bit_OSXSAVE) {
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    osSavesYmm = (lo & 6) == 6;
  }
  if (osSavesYmm && features.carrylessMultiply && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    features.wideCarrylessMultiply = (ebx & bit_AVX2) && (ecx & bit_VPCLMULQDQ);
  }
#elif defined(NORKEL_ARM_KERNELS)
  features.armCrc32 = HostOffersArmCrc32();
#endif
  return features;
}
