/*
 * Joins a list of texts in a stack buffer and hands it to WriteAll for descriptor 1 or 2, dropping
 * the result.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cstddef>

#include "platform/posix/retried_calls.h"

namespace {

// Longer than any line the program writes; a longer text takes more writes.
constexpr std::size_t kGatherSize = 1024;

void WriteTexts(int descriptor, std::initializer_list<const char*> texts) {
  char gathered[kGatherSize];
  std::size_t used = 0, written;
  for (const char* text : texts) {
    for (const char* p = text; *p != '\0'; ++p) {
      // The flush waits for a byte that no longer fits: 1024 bytes go in one write, 1025 in one of
      // 1024 and one of 1.
      if (used == kGatherSize) {
        WriteAll(descriptor, gathered, used, written);
        used = 0;
      }
      gathered[used++] = *p;
    }
  }
  WriteAll(descriptor, gathered, used, written);
}

}  // namespace

void WriteStandardOutput(std::initializer_list<const char*> texts) {
  WriteTexts(STDOUT_FILENO, texts);
}

void WriteStandardError(std::initializer_list<const char*> texts) {
  WriteTexts(STDERR_FILENO, texts);
}
