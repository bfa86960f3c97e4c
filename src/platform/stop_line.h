// The directory's stop line as the platform keeps it between HostSetStopReport
// and its writing (report_stream.h), for the hosts' writing of it when the
// operating system ends the run: a signal handler, or the control handler's
// thread, reads it while the run may be setting another, so a change leaves a
// count of 0 (nothing to write) until the line is whole.
#pragma once

#include <cstddef>

struct StopLine {
  char* volatile line = nullptr;  // laid out as for HostWriteReport
  volatile std::size_t count = 0;
  std::size_t prefix = 0, room = 0;
};

const StopLine& CurrentStopLine();
