#include "io/io_result.h"

#include <cassert>
#include <cstring>

#include "platform/console_host.h"
#include "platform/current_directory.h"
#include "platform/process.h"
#include "platform/report_stream.h"
#include "text/decimal_string.h"
#include "text/hex_string.h"

namespace {

struct CodeLocation {
  std::uint16_t file;
  std::uint16_t line;
};

struct PlaceNumber {
  StopPlace place;
  CodeLocation where;
};

// The fatal report's locations: the first number for the module (0x0101 the
// driver), the second for the place in it.
constexpr PlaceNumber kPlaceNumbers[] = {
    {StopPlace::kTicNameTable, {0x0101, 0x0001}},
    {StopPlace::kDirectoryTable, {0x0101, 0x0002}},
    {StopPlace::kEnterDirectory, {0x0101, 0x0003}},
};

}  // namespace

void NoteRunFailure(RunState& run, DosError code) {
  // It becomes the exit status: a code of the run is never 0 and fits eight bits.
  assert(code && code.code <= 0xFF);
  if (!run.failure) run.failure = code;
}

ShortString ErrorTail(DosError code) {
  assert(code && code.code < 1000);
  ShortString tail = MakeShortString(" (error ");
  char digits[10];
  AppendBytes(tail, digits, PutDecimal(code.code, 3, digits));
  AppendChar(tail, ')');
  return tail;
}

namespace {

CodeLocation LocationOf(StopPlace place) {
  for (const PlaceNumber& p : kPlaceNumbers) {
    if (p.place == place) return p.where;
  }
  return CodeLocation{0, 0};
}

// What every end of the run does first: the console closed, the signals'
// handlers gone, the directory's renames made durable; the directory's stop
// line follows where the run stops early. The interrupt request's handler
// does the same steps in the same order, those that a handler may
// (process.cpp of each host in platform/).
void TearDown(RunState& run) {
  HostConsoleClose(run.console.host);
  RestoreDefaultHandlers();
  // Only a run that stops early still has a flush pending (the driver
  // flushes each directory it finishes), and it ends with its own status.
  if (run.directory != nullptr) static_cast<void>(HostFlushDirectory(*run.directory));
}

}  // namespace

void FatalStop(RunState& run, DosError code, StopPlace place) {
  TearDown(run);
  const CodeLocation where = LocationOf(place);
  // All codes that arise are below 1000 and every location fits 16 bits.
  char report[] = "Error 000 at 0000:0000.\r\n";
  PutDecimal(code.code, 3, report + 6);
  std::memcpy(report + 13, HexString(where.file, 4).chars, 4);
  std::memcpy(report + 18, HexString(where.line, 4).chars, 4);
  char reason[sizeof report - 2];
  std::memcpy(reason, report, sizeof reason - 1);
  reason[sizeof reason - 1] = '\0';
  switch (HostWriteStopReport(run.reports.host, reason)) {
    case StopReportWrite::kReaderGone:
      HostExit(kReaderGoneStatus);
    case StopReportWrite::kStandardOutput:
      // The stop line carries the report.
      break;
    case StopReportWrite::kElsewhere:
      HostWriteStandardOutput(report, sizeof report - 1);
      break;
  }
  HostExit(StatusOf(code));
}

void StopRun(RunState& run, std::uint8_t status, const char* reason) {
  TearDown(run);
  if (HostWriteStopReport(run.reports.host, reason) == StopReportWrite::kReaderGone)
    HostExit(kReaderGoneStatus);
  HostExit(status);
}

void StopForGoneReader(RunState& run) {
  TearDown(run);
  HostExit(kReaderGoneStatus);
}

void EndRun(RunState& run, std::uint8_t status) {
  TearDown(run);
  HostExit(status);
}
