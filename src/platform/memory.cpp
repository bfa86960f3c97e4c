/*
 * Wraps malloc, realloc and free behind an optional limit per block, which both allocating calls
 * check first. HostGrow doubles through HostResize, and HostLargestBlock searches with trial
 * blocks that are released at once.
 */
#include "platform/memory.h"

#include <stdlib.h>

namespace {
std::int64_t budget = -1;

bool CanAllocate(std::size_t count) {
  void* block = HostAllocate(count);
  if (block == nullptr) return false;
  HostRelease(block);
  return true;
}
}  // namespace

void SetMemoryBudgetForTests(std::int64_t newBudget) {
  budget = newBudget;
}

void* HostAllocate(std::size_t count) {
  if (budget >= 0 && static_cast<std::int64_t>(count) > budget) return nullptr;
  return malloc(count == 0 ? 1 : count);
}

void* HostResize(void* block, std::size_t count) {
  if (budget >= 0 && static_cast<std::int64_t>(count) > budget) return nullptr;
  // A realloc to 0 bytes may free block and return nullptr, which callers would take for a failure
  // with the old block still held.
  return realloc(block, count == 0 ? 1 : count);
}

void HostRelease(void* block) {
  free(block);
}

bool HostGrow(void*& block, std::size_t& capacity, std::size_t needed, std::size_t unit) {
  if (needed <= capacity) return true;
  std::size_t grown = capacity == 0 ? 64 : capacity;
  while (grown < needed) grown *= 2;
  void* bigger = HostResize(block, grown * unit);
  if (bigger == nullptr) return false;
  block = bigger;
  capacity = grown;
  return true;
}

std::uint32_t HostLargestBlock(std::uint32_t limit) {
  if (limit == 0 || CanAllocate(limit)) return limit;
  std::uint32_t low = 0, high = limit - 1;  // low can be had (or is 0), high is a guess
  while (low < high) {
    // Rounded up so that low = mid makes progress: with low 4 and high 5, mid is 5, not 4 again.
    std::uint32_t mid = low + (high - low + 1) / 2;
    if (CanAllocate(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}
