/*
 * Gathers a list of texts in a stack buffer and passes it to HostWriteStream, leaving the actual
 * writing to the host. The buffer goes out when the next byte no longer fits, and once more at the
 * end.
 */
#include "platform/standard_streams.h"

#include <cstddef>

#include "platform/process.h"
#include "platform/stream_write.h"

namespace {

// Longer than any line the program writes; a longer text takes more writes.
constexpr std::size_t kGatherSize = 1024;

void WriteTexts(StandardStream stream, std::initializer_list<const char*> texts) {
  char gathered[kGatherSize];
  std::size_t used = 0;
  for (const char* text : texts) {
    for (const char* p = text; *p != '\0'; ++p) {
      if (used == kGatherSize) {
        HostWriteStream(stream, gathered, used);
        used = 0;
      }
      gathered[used++] = *p;
    }
  }
  // Sends what is left; for an empty list, or only empty texts, this is a call with a count of 0.
  HostWriteStream(stream, gathered, used);
}

}  // namespace

void WriteStandardOutput(std::initializer_list<const char*> texts) {
  WriteTexts(StandardStream::kOutput, texts);
}

void WriteStandardError(std::initializer_list<const char*> texts) {
  WriteTexts(StandardStream::kError, texts);
}

void HostWriteStandardOutput(const char* bytes, std::size_t count) {
  HostWriteStream(StandardStream::kOutput, bytes, count);
}
