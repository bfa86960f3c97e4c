#include "text/stop_line.h"

#include <cstring>

#include "text/time_stamp.h"

void SetStopLine(StopLine& stop, char* line, std::size_t count, std::size_t prefix,
                 std::size_t reasonRoom) {
  stop.count = 0;
  stop.line = line;
  stop.prefix = prefix;
  stop.room = reasonRoom;
  stop.count = line == nullptr ? 0 : count;
}

std::size_t PutStopReason(const StopLine& stop, const char* reason, const char* lineEnd) {
  if (stop.count == 0) return 0;
  const std::size_t endLength = std::strlen(lineEnd);
  std::size_t length = std::strlen(reason);
  if (length + endLength > stop.room) length = stop.room - endLength;
  char* text = stop.line + kStampRoom;
  std::memcpy(text + stop.prefix, reason, length);
  std::memcpy(text + stop.prefix + length, lineEnd, endLength);
  return stop.prefix + length + endLength;
}
