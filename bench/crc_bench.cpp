// Speed of the CRC kernels and of ComputeFileCrc beside the plain cost of
// reading the same bytes. Run: build-bench/bench/crc_bench (see doc/DEVELOPMENT.md).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checksum/compute_file_crc.h"

namespace {

constexpr std::size_t kBlock = 62000;

// The register from one call is the input of the next, so no call can finish ahead of the one
// before it. The buffer is filled outside the timed loop; its bytes start 17, 148, 23, since 2 *
// 131 + 17 is 279 and the cast keeps the low eight bits.
void BM_Kernel(benchmark::State& state, CrcKernel kernel) {
  std::vector<unsigned char> buffer(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) buffer[i] = static_cast<unsigned char>(i * 131 + 17);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (auto _ : state) {
    crc = kernel(crc, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}

const char* ScratchRoot() {
  const char* dir = std::getenv("NORKEL_BENCH_DIR");
  return dir != nullptr ? dir : "/tmp";
}

// Data files are named relative to the working directory, as in TIC files:
// the benchmark works in its scratch root.
std::string MakeFile(const std::string& name, std::size_t size) {
  // The static initializer runs once, so the directory changes on the first call only. A second
  // change would resolve a relative NORKEL_BENCH_DIR against the directory already entered, and
  // names returned earlier would stop leading to their files.
  static const bool inRoot = chdir(ScratchRoot()) == 0;
  if (!inRoot) std::abort();
  const std::string& path = name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<unsigned char> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 7 + 3);
  for (std::size_t left = size; left > 0;) {
    std::size_t n = left < chunk.size() ? left : chunk.size();
    std::fwrite(chunk.data(), 1, n, f);
    left -= n;
  }
  std::fclose(f);
  return path;
}

const std::string& BigFile() {
  static const std::string path = MakeFile("norkel-bench-1g.dat", std::size_t{1} << 30);
  return path;
}

const std::vector<std::string>& SmallFiles() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 2000; ++i)
      v.push_back(MakeFile("norkel-bench-s" + std::to_string(i), 4096));
    return v;
  }();
  return paths;
}

// Reads with the largest block ComputeFileCrc uses, so both sides of the comparison can make the
// same reads. When reads come back full, 1 << 30 bytes arrive as 17318 blocks of 62000, one of
// 25824 and a final 0 that ends the loop.
std::size_t PlainRead(const std::string& path, std::vector<unsigned char>& buffer) {
  int fd = open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer.data(), kBlock)) > 0) total += static_cast<std::size_t>(n);
  close(fd);
  return total;
}

const CrcKernel kFastest = FastestCrcKernel(DetectCpuFeatures());

std::uint32_t CrcOfFile(const std::string& path) {
  // Held for the whole benchmark, as a run holds its directory.
  static HostDirectory directory;
  DataFile f;
  if (OpenDataFile(directory, reinterpret_cast<const unsigned char*>(path.data()), path.size(),
                   f)) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  const FileCrc c = ComputeFileCrc(f, kFastest);
  CloseDataFile(f);
  return c.crc;
}

void BM_ReadBigFile(benchmark::State& state) {
  std::vector<unsigned char> buffer(kBlock);
  const std::string& path = BigFile();
  for (auto _ : state) benchmark::DoNotOptimize(PlainRead(path, buffer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 30);
}

void BM_ComputeFileCrcBigFile(benchmark::State& state) {
  const std::string& path = BigFile();
  for (auto _ : state) benchmark::DoNotOptimize(CrcOfFile(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 30);
}

void BM_ReadSmallFiles(benchmark::State& state) {
  std::vector<unsigned char> buffer(kBlock);
  for (auto _ : state) {
    for (const std::string& path : SmallFiles()) benchmark::DoNotOptimize(PlainRead(path, buffer));
  }
  // The 2000 must match the number of files SmallFiles makes, or the files per second come out
  // wrong.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2000);
}

void BM_ComputeFileCrcSmallFiles(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& path : SmallFiles()) benchmark::DoNotOptimize(CrcOfFile(path));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2000);
}

int RegisterKernels() {
  const CpuFeatures cpu = DetectCpuFeatures();
  std::size_t n;
  const CrcKernelEntry* kernels = CrcKernelTable(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!CrcKernelRuns(kernels[i], cpu)) continue;
    benchmark::RegisterBenchmark((std::string("BM_Kernel/") + kernels[i].name).c_str(), BM_Kernel,
                                 kernels[i].kernel);
  }
  return 0;
}
const int registered = RegisterKernels();

}  // namespace

BENCHMARK(BM_ReadBigFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComputeFileCrcBigFile)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadSmallFiles)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComputeFileCrcSmallFiles)->Unit(benchmark::kMillisecond)->MinTime(2);
