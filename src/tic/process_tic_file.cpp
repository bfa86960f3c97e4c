#include "tic/process_tic_file.h"

#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tic/replace_file.h"

namespace {

Outcome Decide(TicResult& result, Outcome outcome) {
  result.outcome = outcome;
  return outcome;
}

Outcome Failed(TicResult& result, FailedStep step, DosError code) {
  result.step = step;
  result.code = code;
  return Decide(result, Outcome::kFailed);
}

// The TIC file's whole text, read from the held file: 0, 2 when fewer bytes
// came than it had at its open (it changed meanwhile), or the DOS number of
// the failure (8 when it is too large to be held).
DosError ReadWhole(HostHandle handle, const FileStamp& stamp, TicResult& result) {
  if (stamp.size > kTicTextLimit) return kDosOutOfMemory;
  const auto size = static_cast<std::size_t>(stamp.size);
  result.text = static_cast<unsigned char*>(HostAllocate(size));
  if (result.text == nullptr) return kDosOutOfMemory;
  std::size_t got = 0;
  if (const DosError error = HostRead(handle, result.text, size, size, got)) return error;
  if (got < size) return kDosFileNotFound;
  result.textSize = size;
  return kDosNoError;
}

Outcome Replaced(const ReplaceResult& replaced, TicResult& result) {
  result.step = replaced.step;
  result.code = replaced.code;
  if (replaced.outcome == Outcome::kReadOnly) result.step = kReadOnlyStep;
  return Decide(result, replaced.outcome);
}

// The new text of the TIC file, from its text as read and what the rewrite
// decided.
struct TicText {
  TicResult* result;
  bool fixSize;
};

bool PutTicText(void* context, const TextSink& sink) {
  const TicText& tic = *static_cast<const TicText*>(context);
  return PutNewText(tic.result->text, tic.result->textSize, tic.fixSize, tic.result->rewrite, sink);
}

bool Discard(void*, const unsigned char*, std::size_t) {
  return true;
}

Outcome Rewritten(const char* name, HostHandle& handle, const FileStamp& stamp,
                  const FileAttributes& attributes, const TicRun& run, TicResult& result) {
  TicText tic{&result, run.fixSize};
  const NewText text{PutTicText, &tic};
  if (run.check) {
    // Made as a run would make it, for its report's facts.
    (void)PutTicText(&tic, TextSink{Discard, nullptr});
    FileAttributes now;
    const DosError check = HostCheckReplaceable(handle, name, stamp, now);
    if (check == kDosFileNotFound) return Decide(result, Outcome::kLeftAlone);
    if (check) return Failed(result, FailedStep::kRename, check);
    // A run would have to leave it so.
    if (now.readOnly) return Replaced(ReplaceResult{Outcome::kReadOnly}, result);
    return Decide(result, Outcome::kFixed);
  }
  ReplaceResult replaced = ReplaceTicFile(*run.directory, handle, name, stamp, attributes, text);
  // Out of descriptors for NORKEL.TM!: the data files the memo holds are let
  // go first.
  if (replaced.outcome == Outcome::kFailed && replaced.step == FailedStep::kCreateTemp &&
      FreedDescriptors(replaced.code, *run.memo))
    replaced = ReplaceTicFile(*run.directory, handle, name, stamp, attributes, text);
  return Replaced(replaced, result);
}

Outcome Process(const char* name, HostHandle& handle, const FileStamp& stamp,
                const FileAttributes& attributes, const TicRun& run, TicResult& result) {
  if (const DosError error = ReadWhole(handle, stamp, result)) {
    if (error == kDosFileNotFound) return Decide(result, Outcome::kLeftAlone);
    return Failed(result, FailedStep::kReadTic, error);
  }
  DataLookupState state;
  state.directory = run.directory;
  state.memo = run.memo;
  state.kernel = run.kernel;
  state.observer = run.observer;
  RewriteResult& r = result.rewrite;
  const Outcome decided =
      RewriteTicText(result.text, result.textSize, RunLookup(state), run.fixSize, r);
  switch (decided) {
    case Outcome::kFixed:
      return Rewritten(name, handle, stamp, attributes, run, result);
    case Outcome::kFailed:
      // No memory for the new text: the TIC file itself could not be read.
      return Failed(result, r.failedName.count == 0 ? FailedStep::kReadTic : FailedStep::kReadData,
                    r.code);
    case Outcome::kStopped:
      result.stop = state.stop;
      return Decide(result, decided);
    default:
      return Decide(result, decided);
  }
}

}  // namespace

Outcome ProcessTicFile(const ShortString& ticName, const TicRun& run, TicResult& result) {
  char name[kShortStringCapacity + 1];
  if (!ToCString(ticName, name)) return Decide(result, Outcome::kLeftAlone);
  HostHandle handle = kNoHandle;
  FileStamp stamp;
  FileAttributes attributes;
  DosError openError = HostOpenRead(*run.directory, name, handle, stamp, attributes);
  // Out of descriptors: the data files the memo holds are let go first.
  if (FreedDescriptors(openError, *run.memo))
    openError = HostOpenRead(*run.directory, name, handle, stamp, attributes);
  // Taken away since the search, or open for writing by the one who is
  // writing it: the next run sees it whole.
  if (openError == kDosFileNotFound) return Decide(result, Outcome::kLeftAlone);
  if (openError == kDosSharingViolation) return Decide(result, Outcome::kBusy);
  if (openError) return Failed(result, FailedStep::kReadTic, openError);
  const Outcome outcome = Process(name, handle, stamp, attributes, run, result);
  // Only read: its close can lose nothing.
  if (handle != kNoHandle) (void)HostClose(handle);
  return outcome;
}

void ReleaseTicResult(TicResult& result) {
  ReleaseRewrite(result.rewrite);
  HostRelease(result.text);
  result.text = nullptr;
  result.textSize = 0;
}
