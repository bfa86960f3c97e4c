#include "tic/replace_file.h"

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/process.h"

const char kTempFileName[] = "NORKEL.TM!";

namespace {

ReplaceResult Result(Outcome outcome) {
  return ReplaceResult{outcome, FailedStep::kRename, 0};
}

ReplaceResult Failed(FailedStep step, std::uint16_t code) {
  return ReplaceResult{Outcome::kFailed, step, code};
}

// NORKEL.TM! written by this run, given up: closed and erased, and private
// again first, should the erase fail.
ReplaceResult GiveUp(HostHandle temp, ReplaceResult result) {
  HostMakePrivate(temp);
  (void)HostClose(temp);
  (void)HostRemove(kTempFileName);
  return result;
}

// From the create to the rename, with interrupt requests held back.
ReplaceResult Replace(HostHandle& ticHandle, const char* ticName, const FileStamp& atOpen,
                      const unsigned char* text, std::size_t size,
                      const FileAttributes& attributes) {
  const bool readOnly = attributes.readOnly;
  HostHandle temp = kNoHandle;
  if (const std::uint16_t error = HostCreate(kTempFileName, temp))
    return Failed(FailedStep::kCreateTemp, error);
  std::size_t written = 0;
  std::uint16_t error = HostWrite(temp, text, size, written);
  // A write the disk took only part of is a full disk, as on DOS.
  if (error == 0 && written < size) error = kDosDiskFull;
  if (error == 0 && !readOnly) error = HostGiveAttributes(temp, ticHandle, attributes);
  if (error == 0) {
    bool diskFull = false;
    error = HostSync(temp, diskFull);
    if (error == 0 && diskFull) error = kDosDiskFull;
  }
  if (error != 0) return GiveUp(temp, Failed(FailedStep::kWriteTemp, error));
  // The flush may have taken a while: the TIC file is looked at once more,
  // as late as the rename allows.
  FileAttributes late;
  const std::uint16_t lateCheck = HostCheckReplaceable(ticHandle, ticName, atOpen, late);
  if (lateCheck == kDosFileNotFound) return GiveUp(temp, Result(Outcome::kLeftAlone));
  if (lateCheck != 0) return GiveUp(temp, Failed(FailedStep::kRename, lateCheck));
  if (readOnly || late.readOnly) {
    // NORKEL.TM! keeps the new text, for its owner alone.
    if (!readOnly) HostMakePrivate(temp);
    (void)HostClose(temp);
    return Result(Outcome::kReadOnly);
  }
  if (const std::uint16_t swapped = HostNameLeadsTo(kTempFileName, temp)) {
    // Whatever was put at the name stays where it is, and is never renamed.
    (void)HostClose(temp);
    return Failed(FailedStep::kWriteTemp,
                  swapped == kDosFileNotFound ? kDosGeneralFailure : swapped);
  }
  const std::uint16_t failure = HostRenameReplacing(kTempFileName, temp, ticName, ticHandle);
  if (failure == kDosFileNotFound) return Failed(FailedStep::kWriteTemp, kDosGeneralFailure);
  // NORKEL.TM! goes: only a read-only TIC file leaves it standing.
  if (failure != 0) {
    (void)HostRemove(kTempFileName);
    return Failed(FailedStep::kRename, failure);
  }
  HostNoteDirectoryChanged();
  return Result(Outcome::kFixed);
}

}  // namespace

ReplaceResult ReplaceTicFile(HostHandle& ticHandle, const char* ticName, const FileStamp& atOpen,
                             const unsigned char* text, std::size_t size) {
  FileAttributes attributes;
  const std::uint16_t check = HostCheckReplaceable(ticHandle, ticName, atOpen, attributes);
  if (check == kDosFileNotFound) return Result(Outcome::kLeftAlone);
  if (check != 0) return Failed(FailedStep::kRename, check);
  // Held until the driver has written the TIC file's lines: so that no
  // request can end the run with a TIC file replaced and no line for it.
  HoldInterrupts();
  const ReplaceResult result = Replace(ticHandle, ticName, atOpen, text, size, attributes);
  LimitInterruptHold();
  return result;
}
