// The directory's stop line as the platform keeps it between HostSetStopReport
// and its writing (report_stream.h), for the hosts' writing of it when the
// operating system ends the run.
#pragma once

#include "text/stop_line.h"

const StopLine& CurrentStopLine();
