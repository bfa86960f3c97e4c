#include "platform/handler_hold.h"
#include "platform/handler_reach.h"
#include "platform/host_conventions.h"
#include "platform/report_stream.h"

void HostSetStopReport(char* line, std::size_t count, std::size_t prefix, std::size_t reasonRoom) {
  const bool took = HoldHandlerReads();
  SetStopLine(handlerReach.stop, line, count, prefix, reasonRoom);
  LetHandlerReadAgain(took);
}

StopReportWrite HostWriteStopReport(HostReports& reports, const char* reason) {
  StopLine& stop = handlerReach.stop;
  const std::size_t count = PutStopReason(stop, reason, kHostLineEnd);
  if (count == 0) return StopReportWrite::kElsewhere;
  // A log that cannot take it is past helping: the run is ending.
  if (HostWriteReport(reports, stop.line, count).readerGone) return StopReportWrite::kReaderGone;
  return HostReportsToStandardOutput(reports) ? StopReportWrite::kStandardOutput
                                              : StopReportWrite::kElsewhere;
}
