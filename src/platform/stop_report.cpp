#include "platform/stop_report.h"

#include "platform/host_conventions.h"
#include "platform/report_stream.h"

namespace {

StopLine stop;

}  // namespace

const StopLine& CurrentStopLine() {
  return stop;
}

void HostSetStopReport(char* line, std::size_t count, std::size_t prefix, std::size_t reasonRoom) {
  SetStopLine(stop, line, count, prefix, reasonRoom);
}

StopReportWrite HostWriteStopReport(const char* reason) {
  const std::size_t count = PutStopReason(stop, reason, kHostLineEnd);
  if (count == 0) return StopReportWrite::kElsewhere;
  // A log that cannot take it is past helping: the run is ending.
  if (HostWriteReport(stop.line, count).readerGone) return StopReportWrite::kReaderGone;
  return HostReportsToStandardOutput() ? StopReportWrite::kStandardOutput
                                       : StopReportWrite::kElsewhere;
}
