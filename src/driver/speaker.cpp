#include "driver/speaker.h"

#include "io/console.h"
#include "io/io_result.h"
#include "io/report.h"
#include "io/run_state.h"
#include "text/decimal_string.h"
#include "tic/outcome.h"
#include "tic/replace_file.h"

namespace {

// Sends the line and lets it go: false when the break key was acted on; a
// reader that has gone ends the run.
bool SendLine(RunState& run, ReportText& line) {
  const ReportSent sent = SendReport(run, line);
  ReleaseReportText(line);
  if (sent == ReportSent::kReaderGone) StopForGoneReader(run);
  return sent == ReportSent::kGoOn;
}

bool WriteName(Console& console, const unsigned char* name, std::size_t length) {
  if (length <= kShortStringCapacity)
    return ConsoleWriteWithName(console, MakeShortString(" -> "), name, length);
  char digits[kDecimalDigitsMax];
  ShortString cut = MakeShortString("...(");
  AppendBytes(cut, digits, PutDecimal(length, 1, digits));
  Append(cut, MakeShortString(" bytes)"));
  return ConsoleWriteWithName(console, MakeShortString(" -> "), name, kShortStringCapacity) &&
         ConsoleWrite(console, cut);
}

// On the screen before its payload is read, which may take a while.
bool ShowName(void* context, const unsigned char* name, std::size_t length) {
  Console& console = *static_cast<Console*>(context);
  const bool goOn = WriteName(console, name, length);
  ConsoleFlush(console);
  return goOn;
}

bool ShowSettled(void* context, Outcome decided) {
  return ConsoleWrite(*static_cast<Console*>(context), MakeShortString(RowOf(decided).settled));
}

ShortString Range(const TicResult& result, TextRange range) {
  return MakeShortString(result.text + range.at, range.count);
}

// The name a failure's message gives.
ShortString NameIn(const FailedRow& row, const ShortString& ticName, const TicResult& result) {
  switch (row.names) {
    case MessageNames::kTicFile:
      return ticName;
    case MessageNames::kDataFile:
      return Range(result, result.rewrite.failedName);
    case MessageNames::kTempFile:
      return MakeShortString(kTempFileName);
    case MessageNames::kNone:
      break;
  }
  return ShortString{};
}

// Its message, where it has one; false when the break key was acted on.
bool ShowMessage(Console& console, const ShortString& ticName, const TicResult& result,
                 bool check) {
  const Outcome outcome = result.outcome;
  if (outcome == Outcome::kStopped && result.stop == RunStop::kNoMemory)
    return ConsoleShowMessage(console, MessageStart::AtCursor,
                              MakeShortString("Not enough memory for CRC check !"), nullptr, 0,
                              ShortString{});
  // A check renames nothing, so it meets no refused rename.
  if ((outcome != Outcome::kFailed && outcome != Outcome::kReadOnly) ||
      (outcome == Outcome::kReadOnly && check))
    return true;
  const FailedRow& row = RowOf(result.step);
  const ShortString head = MakeShortString(row.head);
  const ShortString name = NameIn(row, ticName, result);
  const ShortString tail = row.errorTail ? ErrorTail(result.code) : ShortString{};
  const MessageStart start = row.atStart ? MessageStart::LineStart : MessageStart::AtCursor;
  if (!RowOf(outcome).quietShows)
    return ConsoleShowNotice(console, start, head, name.chars, name.length, tail);
  return ConsoleShowTicMessage(console, ticName, start, head, name.chars, name.length, tail);
}

void AppendRange(ReportText& line, const TicResult& result, TextRange range) {
  AppendReportName(line, result.text + range.at, range.count);
}

// "NAME HEX size S, ... (old VALUES size S)": what was written and what was
// dropped, with the Size lines mended, as much of it as a line holds.
void AppendChanges(ReportText& line, const char* word, const TicResult& result) {
  const RewriteResult& r = result.rewrite;
  ReportList crcs, olds;
  for (std::size_t i = 0; i < r.written.kept; ++i) {
    const WrittenCrc& written = r.written.items[i];
    AddReportCrc(crcs, result.text + written.name.at, written.name.count, written.crc,
                 written.sizeLines, written.size);
  }
  CountReportItems(crcs, r.written.count - r.written.kept);
  for (std::size_t i = 0; i < r.olds.kept; ++i)
    AddReportOldValue(olds, result.text + r.olds.items[i].at, r.olds.items[i].count);
  CountReportItems(olds, r.olds.count - r.olds.kept);
  if (r.olds.count == 0 && r.oldSizes.count > 0) AddReportOldNone(olds);
  for (std::size_t i = 0; i < r.oldSizes.kept; ++i)
    AddReportOldSize(olds, result.text + r.oldSizes.items[i].at, r.oldSizes.items[i].count);
  CountReportItems(olds, r.oldSizes.count - r.oldSizes.kept);
  AppendRewriteVerdict(line, word, crcs, olds);
  ReleaseReportList(crcs);
  ReleaseReportList(olds);
}

// The verdict after the word, by its outcome.
void AppendFacts(ReportText& line, const ShortString& ticName, const TicResult& result) {
  const RewriteResult& r = result.rewrite;
  switch (result.outcome) {
    case Outcome::kMissing:
    case Outcome::kSizeDiffers:
    case Outcome::kChanging:
    case Outcome::kRenamed:
      // The FILE line that kept the TIC file; only a missing one may have no name.
      if (r.keptName.count == 0) {
        AppendReportText(line, " (no name)");
        return;
      }
      AppendReportText(line, " ");
      AppendRange(line, result, r.keptName);
      if (result.outcome == Outcome::kSizeDiffers) {
        AppendReportText(line, " ");
        AppendReportNumber(line, r.size);
        AppendReportText(line, " (TIC says ");
        AppendRange(line, result, r.sizeWanted);
        AppendReportText(line, ")");
      } else if (result.outcome == Outcome::kRenamed) {
        AppendReportText(line, " ");
        AppendReportName(line, r.copy.chars, r.copy.length);
      }
      return;
    case Outcome::kReadOnly:
    case Outcome::kFailed: {
      const FailedRow& row = RowOf(result.step);
      const ShortString name = NameIn(row, ticName, result);
      AppendReportText(line, " ");
      AppendReportText(line, row.head);
      AppendReportName(line, name.chars, name.length);
      if (row.errorTail) {
        const ShortString tail = ErrorTail(result.code);
        AppendReportBytes(line, tail.chars, tail.length);
      }
      return;
    }
    default:
      return;
  }
}

// Its report line, for those that have one.
bool Report(RunState& run, const ShortString& ticName, const TicResult& result, bool check) {
  const OutcomeRow& row = RowOf(result.outcome);
  const char* word = check ? row.checkWord : row.runWord;
  if (word == nullptr) return true;
  ReportText line;
  StartTicReport(run.reports, line, ticName);
  if (result.outcome == Outcome::kFixed) {
    AppendChanges(line, word, result);
  } else {
    AppendReportText(line, word);
    AppendFacts(line, ticName, result);
  }
  return SendLine(run, line);
}

}  // namespace

LookupObserver StatusLineObserver(Console& console) {
  return LookupObserver{ShowName, ShowSettled, &console};
}

bool SpeakOutcome(RunState& run, const ShortString& ticName, const TicResult& result, bool check) {
  const bool goOn = ShowMessage(run.console, ticName, result, check);
  if (RowOf(result.outcome).failsTheRun) NoteRunFailure(run, result.code);
  if (run.reports.wanted && !Report(run, ticName, result, check)) return false;
  return goOn;
}

bool SpeakDirectoryFailure(RunState& run, const char* text, DosError code) {
  const ShortString tail = ErrorTail(code);
  bool goOn = ConsoleShowMessage(run.console, MessageStart::LineStart, MakeShortString(text),
                                 nullptr, 0, tail);
  NoteRunFailure(run, code);
  if (!run.reports.wanted) return goOn;
  ReportText line;
  StartDirectoryReport(run.reports, line);
  AppendReportText(line, "FAILED ");
  AppendReportText(line, text);
  AppendReportBytes(line, tail.chars, tail.length);
  return SendLine(run, line) && goOn;
}
