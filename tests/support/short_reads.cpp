// Preloaded into a run, this hands out at most 1000 bytes per read, as network
// and FUSE file systems may. Each read it cuts adds one byte to the file that
// NORKEL_SHORT_READS_LOG names, so that a test can tell it was in effect.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr size_t kLargestRead = 1000;

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction realRead = nullptr;
int logDescriptor = -2;  // -2 until the log is first wanted, -1 when there is none

void NoteCutRead() {
  if (logDescriptor == -2) {
    const char* path = getenv("NORKEL_SHORT_READS_LOG");
    logDescriptor =
        path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if (logDescriptor >= 0) {
    ssize_t rc = write(logDescriptor, ".", 1);
    (void)rc;
  }
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  if (realRead == nullptr) realRead = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (count > kLargestRead) {
    count = kLargestRead;
    NoteCutRead();
  }
  return realRead(descriptor, buffer, count);
}
