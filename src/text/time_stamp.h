// A report line's time stamp, "YYYY-MM-DD HH:MM:SS " (20 bytes, the space
// included), for a count of seconds since 1970 already in local time. Plain
// arithmetic into the caller's buffer, so a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>

// The stamp's length: the room a report line keeps in front of its text.
constexpr std::size_t kStampRoom = 20;

void PutTimeStamp(std::int64_t localSeconds, char* out);
