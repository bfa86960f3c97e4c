#include "driver/run.h"

#include <cstdint>
#include <cstring>

#include "checksum/compute_file_crc.h"
#include "checksum/crc_memo.h"
#include "driver/speaker.h"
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
      "Free software. Usage: norkel [OPTION]... [DIRECTORY]...; see norkel --help.")));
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

// Returns whether a TIC file was (or, in a check, would be) rewritten.
bool ScanTicFiles(const CommandLine& command, CrcMemo& memo) {
  const bool check = command.check;
  NameTable names;
  if (!CollectTicNames(names)) return false;
  if (names.count == 0) {
    Go(ConsoleWrite(MakeShortString("No *.TIC files found.")));
    Go(ConsoleWriteLineEnd());
    return false;
  }
  TicRun run;
  run.check = check;
  run.fixSize = command.fixSize;
  run.memo = &memo;
  run.observer = StatusLineObserver();
  bool rewritten = false;
  for (std::size_t at = 0; at < names.used; at += 1 + std::size_t{names.pool[at]}) {
    const ShortString name = MakeShortString(names.pool + at + 1, names.pool[at]);
    ShortString clear = PadRight(MakeShortString(" "), kStatusWidth);
    AppendChar(clear, kCr);
    Go(ConsoleWrite(clear));
    // A name longer than an 8.3 one is shown whole.
    Go(ConsoleWriteWithName(MakeShortString("Found: "),
                            name.length < kNameWidth ? PadRight(name, kNameWidth) : name));
    TicResult result;
    if (ProcessTicFile(name, run, result) == Outcome::kFixed) rewritten = true;
    const bool goOn = SpeakOutcome(name, result, check);
    // The TIC file has its lines: a request held back through its
    // replacement may end the run now.
    ReleaseInterrupts();
    const RunStop stop = result.stop;
    ReleaseTicResult(result);
    // A break key pressed during a CRC is shown now; a termination signal
    // held back through a replacement ends the run now that the TIC file has
    // its line.
    if (stop == RunStop::kInterrupted) (void)ConsoleCheckBreakKey();
    if (!goOn || stop == RunStop::kInterrupted || InterruptRequested()) Interrupted();
    if (stop == RunStop::kNoMemory) StopRun(kOutOfMemoryStatus, "Not enough memory for CRC check");
  }
  HostRelease(names.pool);
  return rewritten;
}

// One directory's part of the run: the directory given (nullptr for the one
// the run started in) and its handle, opened before the run began. Returns
// whether a TIC file was (or would be) rewritten.
bool WorkInDirectory(const char* given, HostHandle* handle, bool several,
                     const CommandLine& command) {
  // Set first: a stop while entering the directory is this directory's.
  SetReportDirectory(given);
  if (handle != nullptr) {
    const std::uint16_t failure = HostEnterWorkDirectory(*handle);
    if (failure != 0) FatalStop(failure, StopPlace::kEnterDirectory);
    HostCloseWorkDirectory(*handle);
  }
  if (several) Go(ConsoleBeginDirectory(given));
  // The CRCs this directory's payloads were found to have, kept while the
  // run works here.
  CrcMemo memo;
  // A work file an earlier run left (for a read-only TIC file) is no payload.
  HostNoteOwnName(kTempFileName);
  const bool rewritten = LockDirectory(command) && ScanTicFiles(command, memo);
  // The renames are durable only once the directory is: a failing flush may
  // lose them all to a crash.
  if (const std::uint16_t failure = HostFlushDirectory())
    ShowDirectoryFailure("Cannot flush this directory", failure);
  BlankLine();
  HostReleaseDirectory();
  ReleaseCrcMemo(memo);
  return rewritten;
}

// The directories named, each checked before anything is done: one that
// cannot be entered ends the run with its code before it begins.
HostHandle* OpenDirectories(const CommandLine& line) {
  auto* handles = static_cast<HostHandle*>(
      HostAllocate(sizeof(HostHandle) * static_cast<std::size_t>(line.directoryCount)));
  if (handles == nullptr) FatalStop(kNoMemoryBlock, StopPlace::kDirectoryTable);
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
  SetConsoleQuiet(line.quiet);
  OpenConsole();
  InstallRunHandlers();
  ShowBanner();
  bool rewritten = false;
  if (directories == nullptr) {
    rewritten = WorkInDirectory(nullptr, nullptr, false, line);
  } else {
    for (int i = 0; i < line.directoryCount; ++i) {
      if (WorkInDirectory(line.directories[i], &directories[i], line.directoryCount > 1, line))
        rewritten = true;
    }
    HostRelease(directories);
  }
  std::uint16_t status = RunFailure();
  if (status == 0 && line.check && rewritten) status = kWrongStatus;
  EndRun(static_cast<std::uint8_t>(status));
}
