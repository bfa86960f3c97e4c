#include "tic/process_tic_file.h"

#include "io/console.h"
#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tic/replace_file.h"

namespace {

constexpr char kRenameRefused[] = "Cannot rename NORKEL.TM! to ";

TicVerdict Decide(TicOutcome& outcome, TicVerdict verdict) {
  outcome.verdict = verdict;
  return verdict;
}

// What the TIC file is kept for, for its report line; failure is the code
// for the run's status, 0 for a sysop's own choice (a read-only TIC file).
TicVerdict Fail(TicOutcome& outcome, const char* head, const ShortString& name,
                const ShortString& tail, std::uint16_t failure) {
  outcome.failure = failure;
  outcome.failureHead = MakeShortString(head);
  outcome.failureName = name;
  outcome.failureTail = tail;
  return Decide(outcome, TicVerdict::kFailed);
}

// As Fail, and shown; what is no failure of the run a quiet console leaves
// out.
TicVerdict Show(TicOutcome& outcome, const ShortString& ticName, MessageStart start,
                const char* head, const ShortString& name, const ShortString& tail,
                std::uint16_t failure) {
  const ShortString shownHead = MakeShortString(head);
  const bool goOn =
      failure != 0 ? ConsoleShowTicMessage(ticName, start, shownHead, name.chars, name.length, tail)
                   : ConsoleShowNotice(start, shownHead, name.chars, name.length, tail);
  if (!goOn) outcome.stop = RunStop::kInterrupted;
  return Fail(outcome, head, name, tail, failure);
}

// From column 1: the byte 0xFE, the message, the name, " (error NNN)", a line
// end.
TicVerdict ShowFailure(TicOutcome& outcome, const ShortString& ticName, const char* head,
                       const ShortString& name, std::uint16_t code) {
  return Show(outcome, ticName, MessageStart::LineStart, head, name, ErrorTail(code), code);
}

TicVerdict ShowRenameRefused(TicOutcome& outcome, const ShortString& ticName, std::uint16_t code) {
  return Show(outcome, ticName, MessageStart::AtCursor, kRenameRefused, ticName, ShortString{},
              code);
}

// The TIC file's whole text, read from the held file: 0, 2 when fewer bytes
// came than it had at its open (it changed meanwhile), or the DOS number of
// the failure (8 when it is too large to be held).
std::uint16_t ReadWhole(HostHandle handle, const FileStamp& stamp, TicOutcome& outcome) {
  if (stamp.size > kTicTextLimit) return kDosOutOfMemory;
  const auto size = static_cast<std::size_t>(stamp.size);
  outcome.text = static_cast<unsigned char*>(HostAllocate(size));
  if (outcome.text == nullptr) return kDosOutOfMemory;
  std::size_t got = 0;
  if (const std::uint16_t error = HostRead(handle, outcome.text, size, size, got)) return error;
  if (got < size) return kDosFileNotFound;
  outcome.textSize = size;
  return 0;
}

TicVerdict Rewritten(const ShortString& ticName, const char* name, HostHandle& handle,
                     const FileStamp& stamp, const TicRun& run, TicOutcome& outcome) {
  const RewriteResult& r = outcome.rewrite;
  if (run.check) {
    FileAttributes attributes;
    const std::uint16_t check = HostCheckReplaceable(handle, name, stamp, attributes);
    if (check == kDosFileNotFound) return Decide(outcome, TicVerdict::kLeftAlone);
    if (check != 0) return ShowRenameRefused(outcome, ticName, check);
    // A run would have to leave it so.
    if (attributes.readOnly) return Fail(outcome, kRenameRefused, ticName, ShortString{}, 0);
    return Decide(outcome, TicVerdict::kRewritten);
  }
  ReplaceResult result = ReplaceTicFile(handle, name, stamp, r.text, r.textUsed);
  // Out of descriptors for NORKEL.TM!: the data files the memo holds are let
  // go first.
  if (result.kind == Replacement::kCannotCreate && FreedDescriptors(result.code, *run.memo))
    result = ReplaceTicFile(handle, name, stamp, r.text, r.textUsed);
  const ShortString temp = MakeShortString(kTempFileName);
  switch (result.kind) {
    case Replacement::kDone:
      return Decide(outcome, TicVerdict::kRewritten);
    case Replacement::kTargetChanged:
      return Decide(outcome, TicVerdict::kLeftAlone);
    case Replacement::kReadOnly:
      return ShowRenameRefused(outcome, ticName, 0);
    case Replacement::kCannotCreate:
      return ShowFailure(outcome, ticName, "Cannot create ", temp, result.code);
    case Replacement::kCannotWrite:
      return ShowFailure(outcome, ticName, "Cannot write ", temp, result.code);
    case Replacement::kRefused:
      return ShowRenameRefused(outcome, ticName, result.code);
  }
  return Decide(outcome, TicVerdict::kFailed);
}

TicVerdict Process(const ShortString& ticName, const char* name, HostHandle& handle,
                   const FileStamp& stamp, const TicRun& run, TicOutcome& outcome) {
  if (const std::uint16_t error = ReadWhole(handle, stamp, outcome)) {
    if (error == kDosFileNotFound) return Decide(outcome, TicVerdict::kLeftAlone);
    return ShowFailure(outcome, ticName, "Cannot read ", ticName, error);
  }
  DataLookupState state;
  state.memo = run.memo;
  const DataLookup lookup = RunLookup(state);
  RewriteResult& r = outcome.rewrite;
  switch (RewriteTicText(outcome.text, outcome.textSize, lookup, run.fixSize, r)) {
    case RewriteVerdict::kRight:
      return Decide(outcome, TicVerdict::kRight);
    case RewriteVerdict::kMissing:
      return Decide(outcome, TicVerdict::kMissing);
    case RewriteVerdict::kSizeDiffers:
      return Decide(outcome, TicVerdict::kSizeDiffers);
    case RewriteVerdict::kChanging:
      return Decide(outcome, TicVerdict::kChanging);
    case RewriteVerdict::kRenamed:
      return Decide(outcome, TicVerdict::kRenamed);
    case RewriteVerdict::kStopped:
      outcome.stop = state.stop;
      return Decide(outcome, TicVerdict::kStopped);
    case RewriteVerdict::kFailed:
      if (r.code == kDosOutOfMemory && r.failedName.count == 0)
        return ShowFailure(outcome, ticName, "Cannot read ", ticName, r.code);
      return ShowFailure(outcome, ticName, "Cannot read ",
                         MakeShortString(outcome.text + r.failedName.at, r.failedName.count),
                         r.code);
    case RewriteVerdict::kRewritten:
      break;
  }
  return Rewritten(ticName, name, handle, stamp, run, outcome);
}

}  // namespace

TicVerdict ProcessTicFile(const ShortString& ticName, const TicRun& run, TicOutcome& outcome) {
  char name[kShortStringCapacity + 1];
  if (!ToCString(ticName, name)) return Decide(outcome, TicVerdict::kLeftAlone);
  HostHandle handle = kNoHandle;
  FileStamp stamp;
  std::uint16_t openError = HostOpenRead(name, handle, stamp);
  // Out of descriptors: the data files the memo holds are let go first.
  if (FreedDescriptors(openError, *run.memo)) openError = HostOpenRead(name, handle, stamp);
  // Taken away since the search, or open for writing by the one who is
  // writing it: the next run sees it whole.
  if (openError == kDosFileNotFound) return Decide(outcome, TicVerdict::kLeftAlone);
  if (openError == kDosSharingViolation) return Decide(outcome, TicVerdict::kBusy);
  if (openError != 0) return ShowFailure(outcome, ticName, "Cannot read ", ticName, openError);
  const TicVerdict verdict = Process(ticName, name, handle, stamp, run, outcome);
  // Only read: its close can lose nothing.
  if (handle != kNoHandle) (void)HostClose(handle);
  return verdict;
}

void ReleaseTicOutcome(TicOutcome& outcome) {
  ReleaseRewrite(outcome.rewrite);
  HostRelease(outcome.text);
  outcome.text = nullptr;
  outcome.textSize = 0;
}
