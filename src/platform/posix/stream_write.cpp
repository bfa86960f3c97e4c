/*
 * Maps the stream to its descriptor and lets WriteAll do the writing, ignoring its result.
 */
#include "platform/stream_write.h"

#include <unistd.h>

#include "platform/posix/retried_calls.h"

void HostWriteStream(StandardStream stream, const char* bytes, std::size_t count) {
  std::size_t written;
  WriteAll(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO, bytes, count,
           written);
}
