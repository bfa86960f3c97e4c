#include "checksum/crc_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The register starts as all ones and is inverted at the end. An empty input therefore gives 0:
// the all-ones register comes back unchanged and its inverse is 0.
std::uint32_t Crc(CrcKernel kernel, const unsigned char* p, std::size_t n) {
  return ~kernel(0xFFFFFFFFu, p, n);
}
std::uint32_t Crc(CrcKernel kernel, const std::string& s) {
  return Crc(kernel, reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Called while the tests are being registered, before any SetUp, so the table has to be readable
// without StartChecksum.
std::size_t KernelCount() {
  std::size_t n;
  CrcKernelTable(n);
  return n;
}

// Where a kernel that this build or processor cannot run is tested instead.
const char* WhereItRuns(const CrcKernelEntry& entry) {
  if (entry.kernel != nullptr) return "a processor that has them runs it";
  return entry.needs == CrcFeature::ArmCrc32
             ? "not built for this processor: scripts/arm-test runs it under qemu-aarch64"
             : "not built for this processor: the x86-64 suite runs it";
}

// One test of each kind per kernel of the table; a kernel this machine cannot
// run is skipped by name, never left out.
class EachKernel : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    std::size_t n;
    entry = CrcKernelTable(n)[GetParam()];
    if (!CrcKernelRuns(entry, DetectCpuFeatures()))
      GTEST_SKIP() << "kernel " << entry.name << " not run: this machine lacks " << entry.needsText
                   << " (" << WhereItRuns(entry) << ")";
  }
  CrcKernelEntry entry{};
};

std::vector<unsigned char> Pattern(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
  return v;
}

TEST_P(EachKernel, PublishedCheckValues) {
  // Values from the CRC-32/ISO-HDLC catalogue entry and from python3's zlib.crc32.
  const std::vector<unsigned char> mib = Pattern(1 << 20), odd = Pattern(62001), zeros(4096, 0);
  {
    const CrcKernelEntry& k = entry;
    EXPECT_EQ(Crc(k.kernel, "123456789"), 0xCBF43926u) << k.name;
    EXPECT_EQ(Crc(k.kernel, ""), 0u) << k.name;
    EXPECT_EQ(Crc(k.kernel, "The quick brown fox jumps over the lazy dog"), 0x414FA339u) << k.name;
    EXPECT_EQ(Crc(k.kernel, mib.data(), mib.size()), 0xD424BDC1u) << k.name;
    EXPECT_EQ(Crc(k.kernel, odd.data(), odd.size()), 0x4B57BB0Au) << k.name;
    EXPECT_EQ(Crc(k.kernel, zeros.data(), zeros.size()), 0xC71C0011u) << k.name;
  }
}

TEST_P(EachKernel, EqualsTheReferenceAtEveryLengthAndAlignment) {
  std::mt19937 random(20261222);
  // The furthest read starts at offset 15 and takes 1100 bytes, ending at 1115 of 1116.
  std::vector<unsigned char> data(1100 + 16);
  for (unsigned char& b : data) b = static_cast<unsigned char>(random());
  {
    const CrcKernelEntry& k = entry;
    for (std::size_t align = 0; align < 16; ++align) {
      for (std::size_t len = 0; len <= 1100; ++len) {
        const unsigned char* p = data.data() + align;
        // A random register stands for the middle of a computation; starting from all ones each
        // time would not cover that.
        std::uint32_t seed = static_cast<std::uint32_t>(random());
        ASSERT_EQ(k.kernel(seed, p, len), CrcUpdateBytewise(seed, p, len))
            << k.name << " align " << align << " len " << len;
      }
    }
  }
}

TEST_P(EachKernel, LargeBuffersAndSplitsGiveTheSameRegister) {
  std::mt19937 random(7);
  // The odd 13 bytes leave a short last block: 205 bytes in blocks of 256, and 24013 in blocks of
  // 62000.
  std::vector<unsigned char> big(3 * 1000 * 1000 + 13);
  for (unsigned char& b : big) b = static_cast<unsigned char>(random());
  const std::uint32_t want = Crc(CrcUpdateBytewise, big.data(), big.size());
  {
    const CrcKernelEntry& k = entry;
    EXPECT_EQ(Crc(k.kernel, big.data(), big.size()), want) << k.name;
    for (std::size_t block : {1u, 7u, 256u, 61999u, 62000u}) {
      // One byte at a time through the reference would only repeat the work behind want.
      if (block == 1 && k.kernel == CrcUpdateBytewise) continue;
      std::uint32_t reg = 0xFFFFFFFFu;
      for (std::size_t at = 0; at < big.size(); at += block) {
        // The raw register goes from block to block; inverting it in between would change the
        // result, so that waits for the comparison.
        reg = k.kernel(reg, big.data() + at, std::min(block, big.size() - at));
      }
      EXPECT_EQ(~reg, want) << k.name << " in blocks of " << block;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CrcKernels, EachKernel, testing::Range<std::size_t>(0, KernelCount()),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                           std::size_t n;
                           // Becomes part of the test's name, so table names must be unique and
                           // made of letters, digits and underscores, as GoogleTest requires.
                           return std::string(CrcKernelTable(n)[row.param].name);
                         });

TEST(CrcKernels, StartUpPicksTheFastestKernelThisMachineRuns) {
  const CpuFeatures cpu = DetectCpuFeatures();
  std::size_t n;
  const CrcKernelEntry* table = CrcKernelTable(n);
  CrcKernel fastest = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    if (CrcKernelRuns(table[i], cpu)) fastest = table[i].kernel;
  }
  EXPECT_EQ(FastestCrcKernel(cpu), fastest);
  EXPECT_TRUE(CrcKernelRuns(table[0], CpuFeatures{}) && table[0].kernel == CrcUpdateBytewise)
      << "the reference comes first and runs everywhere";
  EXPECT_EQ(FastestCrcKernel(CpuFeatures{}), CrcUpdateSlicing16)
      << "a processor without the instructions gets the portable kernel";
}

}  // namespace
