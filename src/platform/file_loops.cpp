// The loops both hosts share, written once over their one-call primitives.
#include "platform/dos_errors.h"
#include "platform/files.h"

namespace {

ReadObserver readObserver = nullptr;

}  // namespace

void SetReadObserverForTests(ReadObserver observer) {
  readObserver = observer;
}

DosError HostRead(HostHandle handle, void* buffer, std::size_t count, std::size_t expected,
                  std::size_t& got) {
  got = 0;
  char* p = static_cast<char*>(buffer);
  if (expected > count) expected = count;
  for (;;) {
    std::size_t n = 0;
    const DosError error = HostReadOnce(handle, p + got, count - got, n);
    if (readObserver != nullptr) readObserver(count - got, n);
    if (error) return error;
    got += n;
    if (n == 0 || got >= expected) return kDosNoError;
  }
}

// Usually nothing stands at the name; when something does, it goes, and a
// name that someone fills again at once is given up on.
DosError HostCreate(HostDirectory& directory, const char* name, unsigned mode, MadeFile& made) {
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const DosError error = HostCreateNew(directory, name, mode, made);
    if (error != kDosFileExists) return error;
    const DosError removed = HostRemove(name);
    if (removed != kDosNoError && removed != kDosFileNotFound) return removed;
  }
  return kDosAccessDenied;
}

#ifdef _WIN32
// Windows makes every new file private; its DACL comes from the other file.
DosError HostCreateLike(HostDirectory& directory, const char* name, HostHandle,
                        const FileAttributes&, MadeFile& made) {
  return HostCreate(directory, name, 0600, made);
}
#endif
