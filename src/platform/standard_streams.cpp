#include "platform/standard_streams.h"

#include <errno.h>
#include <unistd.h>

#include <cstddef>

namespace {

// Longer than any line the program writes; a longer text takes more writes.
constexpr std::size_t kGatherSize = 1024;

void WriteAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t rc = write(descriptor, bytes, count);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return;
    bytes += rc;
    count -= static_cast<std::size_t>(rc);
  }
}

void WriteTexts(int descriptor, std::initializer_list<const char*> texts) {
  char gathered[kGatherSize];
  std::size_t used = 0;
  for (const char* text : texts) {
    for (const char* p = text; *p != '\0'; ++p) {
      if (used == kGatherSize) {
        WriteAll(descriptor, gathered, used);
        used = 0;
      }
      gathered[used++] = *p;
    }
  }
  WriteAll(descriptor, gathered, used);
}

}  // namespace

void WriteStandardOutput(std::initializer_list<const char*> texts) {
  WriteTexts(STDOUT_FILENO, texts);
}

void WriteStandardError(std::initializer_list<const char*> texts) {
  WriteTexts(STDERR_FILENO, texts);
}
