#include "platform/lock_wait.h"

#include "platform/break_key.h"
#include "platform/host_clock.h"

namespace {
// Between two asks: short enough that a freed lock is taken at once to a
// person's eye, and that the break key is seen soon on a host whose pause
// it does not cut short.
constexpr std::uint64_t kPauseMilliseconds = 50;
}  // namespace

DirectoryLock WaitForDirectoryLock(HostDirectory& directory, std::uint32_t seconds,
                                   DosError& failure) {
  const std::uint64_t limit = std::uint64_t{seconds} * 1000;
  const std::uint64_t start = HostMonotonicMilliseconds();
  for (;;) {
    if (BreakRequestPending()) return DirectoryLock::Busy;
    const DirectoryLock ask = HostTryLockCurrentDirectory(directory, failure);
    if (ask != DirectoryLock::Busy) return ask;
    const std::uint64_t waited = HostMonotonicMilliseconds() - start;
    if (waited >= limit) return DirectoryLock::Busy;
    const std::uint64_t left = limit - waited;
    HostPause(static_cast<std::uint32_t>(left < kPauseMilliseconds ? left : kPauseMilliseconds));
  }
}
