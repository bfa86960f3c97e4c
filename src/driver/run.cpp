#include "driver/run.h"

#include <cstdint>
#include <cstring>

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "io/console.h"
#include "io/io_result.h"
#include "io/report.h"
#include "norkel_version.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/dos_errors.h"
#include "platform/lock_wait.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/report_stream.h"
#include "platform/standard_streams.h"
#include "platform/working_directory.h"
#include "text/ascii.h"
#include "text/decimal_string.h"
#include "text/words.h"
#include "tic/process_tic_file.h"

namespace {

constexpr std::uint8_t kTitleAttribute = 14;
constexpr std::uint8_t kNoticeAttribute = 11;
constexpr std::uint8_t kTextAttribute = 7;
constexpr std::uint8_t kStatusWidth = 79;
// The width of an 8.3 name: shorter names are padded to it on the status line.
constexpr std::uint8_t kNameWidth = 12;
// EX_DATAERR of sysexits.h: a check found a TIC file to rewrite.
constexpr std::uint8_t kWrongStatus = 65;

// The TIC names of the directory, as many as it holds, one after the other in
// a pool, each behind its length byte.
struct NameTable {
  unsigned char* pool = nullptr;
  std::size_t used = 0, room = 0;
  std::size_t count = 0;
};

void AddName(NameTable& names, const char* name, std::uint8_t length) {
  void* pool = names.pool;
  if (!HostGrow(pool, names.room, names.used + 1 + length, 1))
    FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
  names.pool = static_cast<unsigned char*>(pool);
  names.pool[names.used] = length;
  std::memcpy(names.pool + names.used + 1, name, length);
  names.used += 1 + std::size_t{length};
  ++names.count;
}

// Moves down a line and back to column 1, then ends the line: a blank line.
void BlankLine() {
  ConsoleWriteChar(kLf);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
}

void ShowBanner() {
  SetConsoleAttribute(kTitleAttribute);
  ConsoleWriteChar(kLf);
  CheckIo();
  ConsoleWriteChar(kCr);
  CheckIo();
  ConsoleWrite(
      MakeShortString("NORKEL v" NORKEL_VERSION
                      " - Rebuilds every TIC file in current dir with correct CRC values."));
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
  SetConsoleAttribute(kNoticeAttribute);
  ConsoleWrite(MakeShortString(
      "Free software. Usage: norkel [OPTION]... [DIRECTORY]...; see norkel --help."));
  CheckIo();
  BlankLine();
  SetConsoleAttribute(kTextAttribute);
}

void ShowLockFailure(std::uint16_t code) {
  const char* text = "Cannot lock this directory";
  const ShortString tail = ErrorTail(code);
  ConsoleShowMessage(MessageStart::LineStart, MakeShortString(text), ShortString{}, tail);
  CheckIo();
  NoteRunFailure(code);
  if (!ReportsWanted()) return;
  ReportText line;
  StartDirectoryReport(line);
  AppendReportText(line, "FAILED ");
  AppendReportText(line, text);
  AppendReportBytes(line, tail.chars, tail.length);
  SendReport(line);
  ReleaseReportText(line);
}

// --wait: how long a directory that another process holds is waited for.
std::uint32_t lockWaitSeconds = kDefaultWaitSeconds;

// Names the holder where the host can tell one that is no NORKEL run; its
// name is outside text, shown as glyphs.
void ShowWaitingLine() {
  LockHolder holder;
  if (HostLockHolder(holder)) {
    ShortString head = MakeShortString("Waiting for process ");
    char digits[10];
    AppendBytes(head, digits, PutDecimal(holder.process, 1, digits));
    Append(head, MakeShortString(" ("));
    ConsoleWriteWithName(head, holder.name);
    CheckIo();
    ConsoleWrite(MakeShortString("), which holds this directory."));
  } else {
    ConsoleWrite(MakeShortString("Waiting for another NORKEL run in this directory."));
  }
  CheckIo();
  ConsoleWriteLineEnd();
  CheckIo();
}

// Two runs in one directory would share NORKEL.TM!: the second one waits,
// for --wait seconds at most. Returns false when no lock was had; the run
// then touches nothing. A check writes nothing, so it goes on without a lock
// where none can be had, though not past a holder it gave up waiting for.
bool LockDirectory(bool check) {
  // A directory that cannot be read cannot be searched: the run ends as a
  // failed search ends it.
  std::uint16_t failure = HostOpenCurrentDirectory();
  if (failure != 0) FatalStop(failure, LocationOf(__FILE__, __LINE__));
  DirectoryLock lock = HostTryLockCurrentDirectory(failure);
  if (lock == DirectoryLock::Busy && lockWaitSeconds > 0) {
    ShowWaitingLine();
    lock = WaitForDirectoryLock(lockWaitSeconds, failure);
    // A break request that cut the wait short ends the run here.
    ConsoleCheckBreakKey();
  }
  if (lock == DirectoryLock::Busy) {
    failure = kDosLockViolation;
  } else if (lock == DirectoryLock::Held || check) {
    return true;
  }
  ShowLockFailure(failure);
  return false;
}

// A directory that cannot be read at all ends the run; one that fails part
// way gives the names found so far, and its code becomes the run's status.
void CollectTicNames(NameTable& names) {
  SearchEntry entry;
  std::uint16_t error = SearchFirst("*.TIC", entry);
  if (error != 0 && error != kDosNoMoreFiles) FatalStop(error, LocationOf(__FILE__, __LINE__));
  while (error == 0) {
    AddName(names, entry.name, entry.nameLength);
    error = SearchNext(entry);
  }
  if (error != kDosNoMoreFiles) NoteRunFailure(error);
}

// The TIC file's report line, for those that have one.
void Report(const ShortString& ticName, const TicOutcome& outcome, bool check) {
  const char* verdict = nullptr;
  switch (outcome.verdict) {
    case TicVerdict::kRight:
      if (check) verdict = "OK";
      break;
    case TicVerdict::kRewritten:
      verdict = check ? "WRONG" : "FIXED";
      break;
    case TicVerdict::kMissing:
      verdict = "MISSING ";
      break;
    case TicVerdict::kFailed:
      verdict = "FAILED ";
      break;
    case TicVerdict::kLeftAlone:
      break;
  }
  if (verdict == nullptr) return;
  ReportText line;
  StartTicReport(line, ticName);
  AppendReportText(line, verdict);
  if (outcome.verdict == TicVerdict::kRewritten) {
    AppendReportPart(line, outcome.crcs);
    AppendReportText(line, " (old");
    if (!AppendReportPart(line, outcome.olds)) AppendReportText(line, " none");
    AppendReportText(line, ")");
  } else if (outcome.verdict == TicVerdict::kMissing) {
    if (!AppendReportPart(line, outcome.missing)) AppendReportText(line, "(no name)");
  } else if (outcome.verdict == TicVerdict::kFailed) {
    AppendReportBytes(line, outcome.failureHead.chars, outcome.failureHead.length);
    AppendReportEscaped(line, outcome.failureName.chars, outcome.failureName.length);
    AppendReportBytes(line, outcome.failureTail.chars, outcome.failureTail.length);
  }
  SendReport(line);
  ReleaseReportText(line);
}

// Returns whether a TIC file was (or, in a check, would be) rewritten.
bool ScanTicFiles(bool check) {
  NameTable names;
  CollectTicNames(names);
  if (names.count == 0) {
    ConsoleWrite(MakeShortString("No *.TIC files found."));
    CheckIo();
    ConsoleWriteLineEnd();
    CheckIo();
    return false;
  }
  bool rewritten = false;
  for (std::size_t at = 0; at < names.used; at += 1 + std::size_t{names.pool[at]}) {
    const ShortString name = MakeShortString(names.pool + at + 1, names.pool[at]);
    ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
    AppendChar(clear, kCr);
    ConsoleWrite(clear);
    CheckIo();
    // A name longer than an 8.3 one is shown whole.
    ConsoleWriteWithName(MakeShortString("Found: "),
                         name.length < kNameWidth ? PadRight(name, kNameWidth) : name);
    CheckIo();
    TicOutcome outcome;
    ProcessTicFile(name, check, outcome);
    if (outcome.verdict == TicVerdict::kRewritten) rewritten = true;
    if (ReportsWanted()) Report(name, outcome, check);
    ReleaseReportText(outcome.crcs);
    ReleaseReportText(outcome.olds);
    ReleaseReportText(outcome.missing);
  }
  HostRelease(names.pool);
  return rewritten;
}

// One directory's part of the run: the directory given (nullptr for the one
// the run started in) and its handle, opened before the run began. Returns
// whether a TIC file was (or would be) rewritten.
bool WorkInDirectory(const char* given, HostHandle* handle, bool several, bool check) {
  // Set first: a stop while entering the directory is this directory's.
  SetReportDirectory(given);
  if (handle != nullptr) {
    const std::uint16_t failure = HostEnterWorkDirectory(*handle);
    if (failure != 0) FatalStop(failure, LocationOf(__FILE__, __LINE__));
    HostCloseWorkDirectory(*handle);
  }
  if (several) ConsoleBeginDirectory(given);
  const bool rewritten = LockDirectory(check) && ScanTicFiles(check);
  BlankLine();
  HostFlushDirectory();
  HostReleaseDirectory();
  ForgetCrcs();
  return rewritten;
}

// The directories named, each checked before anything is done: one that
// cannot be entered ends the run with its code before it begins.
HostHandle* OpenDirectories(const CommandLine& line) {
  auto* handles = static_cast<HostHandle*>(
      HostAllocate(sizeof(HostHandle) * static_cast<std::size_t>(line.directoryCount)));
  if (handles == nullptr) FatalStop(kNoMemoryBlock, LocationOf(__FILE__, __LINE__));
  for (int i = 0; i < line.directoryCount; ++i) {
    const char* hostMessage = "";
    const std::uint16_t failure =
        HostOpenWorkDirectory(line.directories[i], handles[i], hostMessage);
    if (failure != 0) {
      WriteStandardError({"norkel: ", line.directories[i], ": ", hostMessage, "\n"});
      HostExit(static_cast<std::uint8_t>(failure));
    }
  }
  return handles;
}

// Where the report lines go, opened before the run begins.
void OpenReports(const CommandLine& line) {
  if (line.check || (line.log != nullptr && std::strcmp(line.log, "-") == 0)) {
    HostReportToStandardOutput();
  } else if (line.log != nullptr) {
    const char* hostMessage = "";
    const std::uint16_t failure = HostOpenLog(line.log, hostMessage);
    if (failure != 0) {
      WriteStandardError({"norkel: ", line.log, ": ", hostMessage, "\n"});
      HostExit(static_cast<std::uint8_t>(failure));
    }
  } else {
    return;
  }
  WantReports();
}

}  // namespace

void RunProgram(const CommandLine& line) {
  HostHandle* directories = line.directoryCount > 0 ? OpenDirectories(line) : nullptr;
  OpenReports(line);
  StartChecksum();
  if (line.check) HostLockCreatesNothing();
  lockWaitSeconds = line.waitSeconds;
  SetConsoleQuiet(line.quiet);
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  bool rewritten = false;
  if (directories == nullptr) {
    rewritten = WorkInDirectory(nullptr, nullptr, false, line.check);
  } else {
    for (int i = 0; i < line.directoryCount; ++i) {
      if (WorkInDirectory(line.directories[i], &directories[i], line.directoryCount > 1,
                          line.check))
        rewritten = true;
    }
    HostRelease(directories);
  }
  std::uint16_t status = RunFailure();
  if (status == 0 && line.check && rewritten) status = kWrongStatus;
  EndRun(static_cast<std::uint8_t>(status));
}
