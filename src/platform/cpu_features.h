// What the processor offers beyond its base instruction set, asked once; only
// what a fast kernel of this build can use is asked (NORKEL_X86_KERNELS,
// NORKEL_ARM_KERNELS), the rest is answered false.
#pragma once

struct CpuFeatures {
  bool carrylessMultiply = false;      // x86-64 PCLMULQDQ with SSE4.1
  bool wideCarrylessMultiply = false;  // x86-64 VPCLMULQDQ on 256-bit AVX2 registers
  bool armCrc32 = false;               // AArch64 CRC32 instructions
};

CpuFeatures DetectCpuFeatures();

// Where only the operating system tells (AArch64 has no user-mode query):
// whether the processor has the CRC32 instructions. Built with the AArch64
// kernel alone.
bool HostOffersArmCrc32();
