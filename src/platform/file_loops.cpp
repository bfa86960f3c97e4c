// The loops both hosts share, written once over their one-call primitives.
#include "platform/dos_errors.h"
#include "platform/files.h"

namespace {

ReadObserver readObserver = nullptr;

}  // namespace

void SetReadObserverForTests(ReadObserver observer) {
  readObserver = observer;
}

std::uint16_t HostRead(HostHandle handle, void* buffer, std::size_t count, std::size_t expected,
                       std::size_t& got) {
  got = 0;
  char* p = static_cast<char*>(buffer);
  if (expected > count) expected = count;
  for (;;) {
    std::size_t n = 0;
    const std::uint16_t error = HostReadOnce(handle, p + got, count - got, n);
    if (readObserver != nullptr) readObserver(count - got, n);
    if (error != 0) return error;
    got += n;
    if (n == 0 || got >= expected) return 0;
  }
}

// Usually nothing stands at the name; when something does, it goes, and a
// name that someone fills again at once is given up on.
std::uint16_t HostCreate(const char* name, unsigned mode, MadeFile& made) {
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::uint16_t error = HostCreateNew(name, mode, made);
    if (error != kDosFileExists) return error;
    const std::uint16_t removed = HostRemove(name);
    if (removed != 0 && removed != kDosFileNotFound) return removed;
  }
  return kDosAccessDenied;
}

#ifdef _WIN32
// Windows makes every new file private; its DACL comes from the other file.
std::uint16_t HostCreateLike(const char* name, HostHandle, const FileAttributes&, MadeFile& made) {
  return HostCreate(name, 0600, made);
}
#endif
