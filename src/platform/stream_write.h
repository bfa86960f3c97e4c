// Bytes to standard output or standard error, for the platform's portable
// parts: each host writes them its own way, the whole text through short
// writes and interrupted calls, failures ignored.
#pragma once

#include <cstddef>

enum class StandardStream : unsigned char { kOutput, kError };

void HostWriteStream(StandardStream stream, const char* bytes, std::size_t count);
