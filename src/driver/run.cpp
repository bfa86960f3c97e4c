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
#include "io/run_state.h"
#include "norkel_version.h"
#include "platform/cpu_features.h"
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

// What every part of the run is handed: the run's state, what the command
// line asked for and the CRC kernel picked at the start.
struct Work {
  RunState& run;
  const CommandLine& command;
  CrcKernel kernel;
};

// Ends the run: the break key was pressed and "^C" shown.
[[noreturn]] void Interrupted(RunState& run) {
  StopRun(run, kInterruptStatus, "interrupted");
}

// Every console write goes on, or ends the run for the break key.
void Go(RunState& run, bool goOn) {
  if (!goOn) Interrupted(run);
}

void AddName(RunState& run, NameTable& names, const char* name, std::uint8_t length) {
  void* pool = names.pool;
  if (!HostGrow(pool, names.room, names.used + 1 + length, 1))
    FatalStop(run, kNoMemoryBlock, StopPlace::kTicNameTable);
  names.pool = static_cast<unsigned char*>(pool);
  names.pool[names.used] = length;
  std::memcpy(names.pool + names.used + 1, name, length);
  names.used += 1 + std::size_t{length};
  ++names.count;
}

// Moves down a line and back to column 1, then ends the line: a blank line,
// which ends the banner or a directory's part and so is on the screen at once.
void BlankLine(RunState& run) {
  Console& console = run.console;
  Go(run, ConsoleWriteChar(console, kLf));
  Go(run, ConsoleWriteChar(console, kCr));
  Go(run, ConsoleWriteLineEnd(console));
  ConsoleFlush(console);
}

void ShowBanner(RunState& run) {
  Console& console = run.console;
  SetConsoleAttribute(console, kTitleAttribute);
  Go(run, ConsoleWriteChar(console, kLf));
  Go(run, ConsoleWriteChar(console, kCr));
  Go(run, ConsoleWrite(console, MakeShortString("NORKEL v" NORKEL_VERSION
                                                " - Rebuilds every TIC file in current dir with "
                                                "correct CRC values.")));
  Go(run, ConsoleWriteLineEnd(console));
  SetConsoleAttribute(console, kNoticeAttribute);
  Go(run, ConsoleWrite(console, MakeShortString("Free software. Usage: norkel [OPTION]... "
                                                "[DIRECTORY|FILE]...; see --help.")));
  BlankLine(run);
  SetConsoleAttribute(console, kTextAttribute);
}

// A failure of the directory itself: shown, logged, and its code noted.
void ShowDirectoryFailure(RunState& run, const char* text, DosError code) {
  Go(run, SpeakDirectoryFailure(run, text, code));
}

// Names the holder where the host can see one that is no NORKEL run; its
// name is outside text, shown as glyphs.
bool ShowWaitingLine(Console& console, const HostDirectory& directory) {
  const LockHolder holder = HostLockHolder(directory);
  bool goOn = true;
  if (holder.kind == LockHolderKind::kNamedProcess) {
    ShortString head = MakeShortString("Waiting for process ");
    char digits[kDecimalDigitsMax];
    AppendBytes(head, digits, PutDecimal(holder.process, 1, digits));
    Append(head, MakeShortString(" ("));
    goOn = ConsoleWriteWithName(console, head, holder.name) &&
           ConsoleWrite(console, MakeShortString("), which holds this directory."));
  } else if (holder.kind == LockHolderKind::kSameProgram) {
    goOn =
        ConsoleWrite(console, MakeShortString("Waiting for another NORKEL run in this directory."));
  } else {
    goOn = ConsoleWrite(
        console, MakeShortString("Waiting for another program, which holds this directory."));
  }
  return goOn && ConsoleWriteLineEnd(console);
}

// Two runs in one directory would share NORKEL.TM!: the second one waits,
// for --wait seconds at most. Returns false when no lock was had; the run
// then touches nothing. A check writes nothing, so it goes on without a lock
// where none can be had, though not past a holder it gave up waiting for.
bool LockDirectory(const Work& work, HostDirectory& directory) {
  RunState& run = work.run;
  const bool check = work.command.check;
  DosError failure = HostOpenCurrentDirectory(directory);
  if (failure) {
    ShowDirectoryFailure(run, "Cannot read this directory", failure);
    return false;
  }
  DirectoryLock lock = HostTryLockCurrentDirectory(directory, failure);
  if (lock == DirectoryLock::Busy && work.command.waitSeconds > 0) {
    Go(run, ShowWaitingLine(run.console, directory));
    ConsoleFlush(run.console);
    lock = WaitForDirectoryLock(directory, work.command.waitSeconds, failure);
    // A break request that cut the wait short ends the run here.
    Go(run, ConsoleCheckBreakKey(run.console));
  }
  if (lock == DirectoryLock::Busy) {
    failure = kDosLockViolation;
  } else if (lock == DirectoryLock::Held || check) {
    return true;
  }
  ShowDirectoryFailure(run, "Cannot lock this directory", failure);
  return false;
}

// A directory whose listing fails at once is not worked on: false, the
// failure shown. One that fails part way gives the names found so far, and
// its code becomes the run's status.
bool CollectTicNames(RunState& run, HostDirectory& directory, NameTable& names) {
  SearchEntry entry;
  DosError error = SearchFirst(directory, "*.TIC", entry);
  if (error != kDosNoError && error != kDosNoMoreFiles) {
    ShowDirectoryFailure(run, "Cannot read this directory", error);
    return false;
  }
  while (!error) {
    AddName(run, names, entry.name, entry.nameLength);
    error = SearchNext(directory, entry);
  }
  if (error != kDosNoMoreFiles) NoteRunFailure(run, error);
  return true;
}

// The status line of a TIC file: cleared, then "Found: " and its name.
void ShowStatusLine(RunState& run, const ShortString& name) {
  ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
  AppendChar(clear, kCr);
  Go(run, ConsoleWrite(run.console, clear));
  // A name longer than an 8.3 one is shown whole.
  Go(run, ConsoleWriteWithName(run.console, MakeShortString("Found: "),
                               name.length < kNameWidth ? PadRight(name, kNameWidth) : name));
}

// What became of one TIC file, said; the run ends here when it is to stop.
// Returns whether it was (or, in a check, would be) rewritten.
bool DoTicFile(RunState& run, const ShortString& name, const TicRun& tic) {
  ShowStatusLine(run, name);
  TicResult result;
  const bool rewritten = ProcessTicFile(name, tic, result) == Outcome::kFixed;
  const bool goOn = SpeakOutcome(run, name, result, tic.check);
  // The TIC file has its lines: a request held back through its
  // replacement may end the run now.
  ReleaseInterrupts();
  const RunStop stop = result.stop;
  ReleaseTicResult(result);
  // A break key pressed during a CRC is shown now.
  if (stop == RunStop::kInterrupted) (void)ConsoleCheckBreakKey(run.console);
  if (!goOn || stop == RunStop::kInterrupted || InterruptRequested()) Interrupted(run);
  if (stop == RunStop::kNoMemory)
    StopRun(run, kOutOfMemoryStatus, "Not enough memory for CRC check");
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
void ShowNotATicFile(RunState& run, const ShortString& name, bool check) {
  ShowStatusLine(run, name);
  TicResult result;
  result.outcome = Outcome::kFailed;
  result.step = FailedStep::kNotATic;
  result.code = kDosFileNotFound;
  Go(run, SpeakOutcome(run, name, result, check));
}

// The TIC files of the part: every one the directory lists, or the FILEs
// named, each once, in the order given. Returns whether one was (or, in a
// check, would be) rewritten.
bool ScanTicFiles(const Work& work, const WorkPart& part, HostDirectory& directory, CrcMemo& memo) {
  RunState& run = work.run;
  NameTable names;
  if (!CollectTicNames(run, directory, names)) return false;
  TicRun tic;
  tic.directory = &directory;
  tic.check = work.command.check;
  tic.fixSize = work.command.fixSize;
  tic.memo = &memo;
  tic.kernel = work.kernel;
  tic.observer = StatusLineObserver(run.console);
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
        if (DoTicFile(run, shown, tic)) rewritten = true;
      } else {
        ShowNotATicFile(run, shown, tic.check);
      }
    }
  } else if (names.count == 0) {
    Go(run, ConsoleWrite(run.console, MakeShortString("No *.TIC files found.")));
    Go(run, ConsoleWriteLineEnd(run.console));
  } else {
    for (std::size_t at = 0; at < names.used; at += 1 + std::size_t{names.pool[at]}) {
      if (DoTicFile(run, MakeShortString(names.pool + at + 1, names.pool[at]), tic))
        rewritten = true;
    }
  }
  HostRelease(names.pool);
  return rewritten;
}

// One part of the run: a directory, entered first where it was named, and
// its TIC files, or those of it that were named. Returns whether a TIC file
// was (or would be) rewritten.
bool WorkInDirectory(const Work& work, WorkPart& part, bool several) {
  RunState& run = work.run;
  // Set first: a stop while entering the directory is this directory's.
  SetReportDirectory(run.reports, part.given);
  if (several)
    Go(run, ConsoleBeginDirectory(run.console, part.given != nullptr ? part.given : "."));
  if (part.failure) {
    ShowDirectoryFailure(run, "Cannot read this directory", part.failure);
    BlankLine(run);
    return false;
  }
  if (part.handle != kNoHandle) {
    const DosError failure = HostEnterWorkDirectory(part.handle);
    if (failure) FatalStop(run, failure, StopPlace::kEnterDirectory);
    HostCloseWorkDirectory(part.handle);
    part.handle = kNoHandle;
  }
  HostDirectory directory;
  directory.log = &run.reports.host.log;
  directory.mayCreate = !work.command.check;
  run.directory = &directory;
  // The CRCs this directory's payloads were found to have, kept while the
  // run works here.
  CrcMemo memo;
  // A work file an earlier run left (for a read-only TIC file) is no payload.
  HostNoteOwnName(directory, kTempFileName);
  const bool rewritten =
      LockDirectory(work, directory) && ScanTicFiles(work, part, directory, memo);
  // The renames are durable only once the directory is: a failing flush may
  // lose them all to a crash.
  if (const DosError failure = HostFlushDirectory(directory))
    ShowDirectoryFailure(run, "Cannot flush this directory", failure);
  BlankLine(run);
  run.directory = nullptr;
  HostReleaseDirectory(directory);
  ReleaseCrcMemo(memo);
  return rewritten;
}

// Where the report lines go, opened before the run begins: the log (a check's
// lines too, where one is named), standard output for a check without one and
// for --log=-, and standard output besides the log for -v.
void OpenReports(const CommandLine& line, Reports& reports) {
  const bool toStandardOutput = line.log != nullptr && std::strcmp(line.log, "-") == 0;
  if (line.log != nullptr && !toStandardOutput) {
    const char* hostMessage = "";
    const DosError failure = HostOpenLog(reports.host, line.log, hostMessage);
    if (failure) {
      WriteStandardError({"norkel: ", line.log, ": ", hostMessage, "\n"});
      HostExit(StatusOf(failure));
    }
    if (line.verbose) HostEchoReportsToStandardOutput(reports.host);
  } else if (toStandardOutput || line.check || line.verbose) {
    HostReportToStandardOutput(reports.host);
  } else {
    return;
  }
  reports.wanted = true;
}

}  // namespace

void RunProgram(const CommandLine& line) {
  RunState run;
  WorkList parts;
  if (!MakeWorkList(line, parts)) FatalStop(run, kNoMemoryBlock, StopPlace::kDirectoryTable);
  OpenReports(line, run.reports);
  OpenConsole(run.console, line.quiet);
  InstallRunHandlers();
  ShowBanner(run);
  const Work work{run, line, FastestCrcKernel(DetectCpuFeatures())};
  bool rewritten = false;
  for (std::size_t i = 0; i < parts.count; ++i) {
    if (WorkInDirectory(work, parts.parts[i], parts.count > 1)) rewritten = true;
  }
  ReleaseWorkList(parts);
  EndRun(run, run.failure ? StatusOf(run.failure) : line.check && rewritten ? kWrongStatus : 0);
}
