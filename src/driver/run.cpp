#include "driver/run.h"

#include <cstdint>
#include <cstring>

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "driver/speaker.h"
#include "driver/work_list.h"
#include "io/console.h"
#include "io/io_result.h"
#include "io/report.h"
#include "norkel_version.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/dos_errors.h"
#include "platform/lock_wait.h"
#include "platform/memory.h"
#include "platform/own_files.h"
#include "platform/process.h"
#include "platform/report_stream.h"
#include "platform/standard_streams.h"
#include "platform/working_directory.h"
#include "text/ascii.h"
#include "text/decimal_string.h"
#include "text/words.h"
#include "tic/process_tic_file.h"
#include "tic/replace_file.h"

namespace {

constexpr std::uint8_t kTitleAttribute = 14;
constexpr std::uint8_t kNoticeAttribute = 11;
constexpr std::uint8_t kTextAttribute = 7;
constexpr std::uint8_t kStatusWidth = 79;
// The width of an 8.3 name: shorter names are padded to it on the status line.
constexpr std::uint8_t kNameWidth = 12;
// EX_DATAERR of sysexits.h: a check found a TIC file to rewrite.
constexpr std::uint8_t kWrongStatus = 65;
// No memory for the CRC's read buffer.
constexpr std::uint8_t kOutOfMemoryStatus = 1;

// The TIC names of the directory, as many as it holds, one after the other in
// a pool, each behind its length byte.
struct NameTable {
  unsigned char* pool = nullptr;
  std::size_t used = 0, room = 0;
  std::size_t count = 0;
};

// Ends the run: the break key was pressed and "^C" shown.
[[noreturn]] void Interrupted() {
  StopRun(kInterruptStatus, "interrupted");
}

// Every console write goes on, or ends the run for the break key.
void Go(bool goOn) {
  if (!goOn) Interrupted();
}

void AddName(NameTable& names, const char* name, std::uint8_t length) {
  void* pool = names.pool;
  if (!HostGrow(pool, names.room, names.used + 1 + length, 1))
    FatalStop(kNoMemoryBlock, StopPlace::kTicNameTable);
  names.pool = static_cast<unsigned char*>(pool);
  names.pool[names.used] = length;
  std::memcpy(names.pool + names.used + 1, name, length);
  names.used += 1 + std::size_t{length};
  ++names.count;
}

// Moves down a line and back to column 1, then ends the line: a blank line,
// which ends the banner or a directory's part and so is on the screen at once.
void BlankLine() {
  Go(ConsoleWriteChar(kLf));
  Go(ConsoleWriteChar(kCr));
  Go(ConsoleWriteLineEnd());
  ConsoleFlush();
}

void ShowBanner() {
  SetConsoleAttribute(kTitleAttribute);
  Go(ConsoleWriteChar(kLf));
  Go(ConsoleWriteChar(kCr));
  Go(ConsoleWrite(
      MakeShortString("NORKEL v" NORKEL_VERSION
                      " - Rebuilds every TIC file in current dir with correct CRC values.")));
  Go(ConsoleWriteLineEnd());
  SetConsoleAttribute(kNoticeAttribute);
  Go(ConsoleWrite(MakeShortString(
      "Free software. Usage: norkel [OPTION]... [DIRECTORY|FILE]...; see --help.")));
  BlankLine();
  SetConsoleAttribute(kTextAttribute);
}

// A failure of the directory itself: shown, logged, and its code noted.
void ShowDirectoryFailure(const char* text, std::uint16_t code) {
  Go(SpeakDirectoryFailure(text, code));
}

// Names the holder where the host can see one that is no NORKEL run; its
// name is outside text, shown as glyphs.
bool ShowWaitingLine() {
  const LockHolder holder = HostLockHolder();
  bool goOn = true;
  if (holder.kind == LockHolderKind::kNamedProcess) {
    ShortString head = MakeShortString("Waiting for process ");
    char digits[kDecimalDigitsMax];
    AppendBytes(head, digits, PutDecimal(holder.process, 1, digits));
    Append(head, MakeShortString(" ("));
    goOn = ConsoleWriteWithName(head, holder.name) &&
           ConsoleWrite(MakeShortString("), which holds this directory."));
  } else if (holder.kind == LockHolderKind::kSameProgram) {
    goOn = ConsoleWrite(MakeShortString("Waiting for another NORKEL run in this directory."));
  } else {
    goOn =
        ConsoleWrite(MakeShortString("Waiting for another program, which holds this directory."));
  }
  return goOn && ConsoleWriteLineEnd();
}

// Two runs in one directory would share NORKEL.TM!: the second one waits,
// for --wait seconds at most. Returns false when no lock was had; the run
// then touches nothing. A check writes nothing, so it goes on without a lock
// where none can be had, though not past a holder it gave up waiting for.
bool LockDirectory(const CommandLine& command) {
  const bool check = command.check;
  std::uint16_t failure = HostOpenCurrentDirectory();
  if (failure != 0) {
    ShowDirectoryFailure("Cannot read this directory", failure);
    return false;
  }
  DirectoryLock lock = HostTryLockCurrentDirectory(failure);
  if (lock == DirectoryLock::Busy && command.waitSeconds > 0) {
    Go(ShowWaitingLine());
    ConsoleFlush();
    lock = WaitForDirectoryLock(command.waitSeconds, failure);
    // A break request that cut the wait short ends the run here.
    Go(ConsoleCheckBreakKey());
  }
  if (lock == DirectoryLock::Busy) {
    failure = kDosLockViolation;
  } else if (lock == DirectoryLock::Held || check) {
    return true;
  }
  ShowDirectoryFailure("Cannot lock this directory", failure);
  return false;
}

// A directory whose listing fails at once is not worked on: false, the
// failure shown. One that fails part way gives the names found so far, and
// its code becomes the run's status.
bool CollectTicNames(NameTable& names) {
  SearchEntry entry;
  std::uint16_t error = SearchFirst("*.TIC", entry);
  if (error != 0 && error != kDosNoMoreFiles) {
    ShowDirectoryFailure("Cannot read this directory", error);
    return false;
  }
  while (error == 0) {
    AddName(names, entry.name, entry.nameLength);
    error = SearchNext(entry);
  }
  if (error != kDosNoMoreFiles) NoteRunFailure(error);
  return true;
}

// The status line of a TIC file: cleared, then "Found: " and its name.
void ShowStatusLine(const ShortString& name) {
  ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
  AppendChar(clear, kCr);
  Go(ConsoleWrite(clear));
  // A name longer than an 8.3 one is shown whole.
  Go(ConsoleWriteWithName(MakeShortString("Found: "),
                          name.length < kNameWidth ? PadRight(name, kNameWidth) : name));
}

// What became of one TIC file, said; the run ends here when it is to stop.
// Returns whether it was (or, in a check, would be) rewritten.
bool DoTicFile(const ShortString& name, const TicRun& run) {
  ShowStatusLine(name);
  TicResult result;
  const bool rewritten = ProcessTicFile(name, run, result) == Outcome::kFixed;
  const bool goOn = SpeakOutcome(name, result, run.check);
  // The TIC file has its lines: a request held back through its
  // replacement may end the run now.
  ReleaseInterrupts();
  const RunStop stop = result.stop;
  ReleaseTicResult(result);
  // A break key pressed during a CRC is shown now.
  if (stop == RunStop::kInterrupted) (void)ConsoleCheckBreakKey();
  if (!goOn || stop == RunStop::kInterrupted || InterruptRequested()) Interrupted();
  if (stop == RunStop::kNoMemory) StopRun(kOutOfMemoryStatus, "Not enough memory for CRC check");
  return rewritten;
}

// Whether the listing holds the name, byte for byte.
bool Listed(const NameTable& names, const char* name, std::size_t length) {
  for (std::size_t at = 0; at < names.used; at += 1 + std::size_t{names.pool[at]}) {
    if (names.pool[at] == length && std::memcmp(names.pool + at + 1, name, length) == 0)
      return true;
  }
  return false;
}

// A FILE named that the listing does not hold: no TIC file by its rules.
void ShowNotATicFile(const ShortString& name, const TicRun& run) {
  ShowStatusLine(name);
  TicResult result;
  result.outcome = Outcome::kFailed;
  result.step = FailedStep::kNotATic;
  result.code = kDosFileNotFound;
  Go(SpeakOutcome(name, result, run.check));
}

// The TIC files of the part: every one the directory lists, or the FILEs
// named, each once, in the order given. Returns whether one was (or, in a
// check, would be) rewritten.
bool ScanTicFiles(const CommandLine& command, const WorkPart& part, CrcMemo& memo) {
  NameTable names;
  if (!CollectTicNames(names)) return false;
  TicRun run;
  run.check = command.check;
  run.fixSize = command.fixSize;
  run.memo = &memo;
  run.observer = StatusLineObserver();
  bool rewritten = false;
  if (part.files != nullptr) {
    for (std::size_t i = 0; i < part.fileCount; ++i) {
      const char* name = FileNameOf(part.files[i]);
      const std::size_t length = std::strlen(name);
      bool before = false;
      for (std::size_t j = 0; j < i && !before; ++j)
        before = std::strcmp(FileNameOf(part.files[j]), name) == 0;
      if (before) continue;
      const ShortString shown = MakeShortString(name, length);
      if (length <= kShortStringCapacity && Listed(names, name, length)) {
        if (DoTicFile(shown, run)) rewritten = true;
      } else {
        ShowNotATicFile(shown, run);
      }
    }
  } else if (names.count == 0) {
    Go(ConsoleWrite(MakeShortString("No *.TIC files found.")));
    Go(ConsoleWriteLineEnd());
  } else {
    for (std::size_t at = 0; at < names.used; at += 1 + std::size_t{names.pool[at]}) {
      if (DoTicFile(MakeShortString(names.pool + at + 1, names.pool[at]), run)) rewritten = true;
    }
  }
  HostRelease(names.pool);
  return rewritten;
}

// One part of the run: a directory, entered first where it was named, and
// its TIC files, or those of it that were named. Returns whether a TIC file
// was (or would be) rewritten.
bool WorkInDirectory(WorkPart& part, bool several, const CommandLine& command) {
  // Set first: a stop while entering the directory is this directory's.
  SetReportDirectory(part.given);
  if (several) Go(ConsoleBeginDirectory(part.given != nullptr ? part.given : "."));
  if (part.failure != 0) {
    ShowDirectoryFailure("Cannot read this directory", part.failure);
    BlankLine();
    return false;
  }
  if (part.handle != kNoHandle) {
    const std::uint16_t failure = HostEnterWorkDirectory(part.handle);
    if (failure != 0) FatalStop(failure, StopPlace::kEnterDirectory);
    HostCloseWorkDirectory(part.handle);
    part.handle = kNoHandle;
  }
  // The CRCs this directory's payloads were found to have, kept while the
  // run works here.
  CrcMemo memo;
  // A work file an earlier run left (for a read-only TIC file) is no payload.
  HostNoteOwnName(kTempFileName);
  const bool rewritten = LockDirectory(command) && ScanTicFiles(command, part, memo);
  // The renames are durable only once the directory is: a failing flush may
  // lose them all to a crash.
  if (const std::uint16_t failure = HostFlushDirectory())
    ShowDirectoryFailure("Cannot flush this directory", failure);
  BlankLine();
  HostReleaseDirectory();
  ReleaseCrcMemo(memo);
  return rewritten;
}

// Where the report lines go, opened before the run begins: the log (a check's
// lines too, where one is named), standard output for a check without one and
// for --log=-, and standard output besides the log for -v.
void OpenReports(const CommandLine& line) {
  const bool toStandardOutput = line.log != nullptr && std::strcmp(line.log, "-") == 0;
  if (line.log != nullptr && !toStandardOutput) {
    const char* hostMessage = "";
    const std::uint16_t failure = HostOpenLog(line.log, hostMessage);
    if (failure != 0) {
      WriteStandardError({"norkel: ", line.log, ": ", hostMessage, "\n"});
      HostExit(static_cast<std::uint8_t>(failure));
    }
    if (line.verbose) HostEchoReportsToStandardOutput();
  } else if (toStandardOutput || line.check || line.verbose) {
    HostReportToStandardOutput();
  } else {
    return;
  }
  WantReports();
}

}  // namespace

void RunProgram(const CommandLine& line) {
  WorkList work;
  if (!MakeWorkList(line, work)) FatalStop(kNoMemoryBlock, StopPlace::kDirectoryTable);
  OpenReports(line);
  StartChecksum();
  if (line.check) HostLockCreatesNothing();
  SetConsoleQuiet(line.quiet);
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  bool rewritten = false;
  for (std::size_t i = 0; i < work.count; ++i) {
    if (WorkInDirectory(work.parts[i], work.count > 1, line)) rewritten = true;
  }
  ReleaseWorkList(work);
  std::uint16_t status = RunFailure();
  if (status == 0 && line.check && rewritten) status = kWrongStatus;
  EndRun(static_cast<std::uint8_t>(status));
}
