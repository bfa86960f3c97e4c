// A directory's stop line, kept from its setting until the operating system
// ends the run, when a signal handler, or the control handler's thread,
// writes it while the run may be setting another: a change leaves a count of
// 0 (nothing to write) until the line is whole. Plain stores and copies, so
// a signal handler may use it.
#pragma once

#include <cstddef>

struct StopLine {
  char* volatile line = nullptr;  // kStampRoom bytes of room, then count bytes of text
  volatile std::size_t count = 0;
  std::size_t prefix = 0, room = 0;  // the text before the reason, the reason's room
};

// Puts the line (nullptr for none) in stop: count bytes of text, the first
// prefix of them before the reason, with room for reasons up to reasonRoom
// bytes after the prefix.
void SetStopLine(StopLine& stop, char* line, std::size_t count, std::size_t prefix,
                 std::size_t reasonRoom);

// Writes reason, cut to the room there is, and lineEnd (the host's, LF or
// CR LF) after the prefix in place of the reason there; returns the text's
// new count, 0 when no line is set.
std::size_t PutStopReason(const StopLine& stop, const char* reason, const char* lineEnd);
