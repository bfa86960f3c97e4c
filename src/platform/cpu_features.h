// What the processor offers beyond its base instruction set, asked once.
#pragma once

struct CpuFeatures {
  bool carrylessMultiply = false;      // x86-64 PCLMULQDQ with SSE4.1
  bool wideCarrylessMultiply = false;  // x86-64 VPCLMULQDQ on 256-bit AVX2 registers
  bool armCrc32 = false;               // AArch64 CRC32 instructions
};

CpuFeatures DetectCpuFeatures();
