/*
 * Keeps the one stop line, which HostSetStopReport fills, CurrentStopLine shows to the signal path
 * and HostWriteStopReport sends with another reason.
 */
#include "platform/stop_line.h"

#include <cstring>

#include "platform/report_stream.h"

namespace {

StopLine stop;

}  // namespace

const StopLine& CurrentStopLine() {
  return stop;
}

void HostSetStopReport(char* line, std::size_t count, std::size_t prefix, std::size_t reasonRoom) {
  stop.count = 0;
  stop.line = line;
  stop.prefix = prefix;
  stop.room = reasonRoom;
  stop.count = line == nullptr ? 0 : count;
}

void HostWriteStopReport(const char* reason) {
  if (stop.count == 0) return;
  std::size_t length = std::strlen(reason);
  // One byte of the room is kept for the LF: room for 10 takes 9 bytes of reason.
  if (length >= stop.room) length = stop.room - 1;
  char* text = stop.line + kStampRoom;
  std::memcpy(text + stop.prefix, reason, length);
  text[stop.prefix + length] = '\n';
  HostWriteReport(stop.line, stop.prefix + length + 1);
}
