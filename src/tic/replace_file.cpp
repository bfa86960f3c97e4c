#include "tic/replace_file.h"

#include <cstring>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/process.h"

const char kTempFileName[] = "NORKEL.TM!";

namespace {

// A NORKEL.TM! that cannot have the TIC file's owner, ACL and mode at once is
// made readable and writable by its owner alone until it has them.
constexpr unsigned kPrivateMode = 0600;

ReplaceResult Result(Outcome outcome) {
  return ReplaceResult{outcome, FailedStep::kRename, 0};
}

ReplaceResult Failed(FailedStep step, DosError code) {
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

// NORKEL.TM!'s text as it is made, written in pieces of a block.
struct TempWriter {
  HostHandle handle = kNoHandle;
  DosError error = kDosNoError;
  std::size_t used = 0;
  unsigned char block[64 * 1024];
};

bool WriteOut(TempWriter& writer) {
  std::size_t written = 0;
  writer.error = HostWrite(writer.handle, writer.block, writer.used, written);
  // A write the disk took only part of is a full disk, as on DOS.
  if (writer.error == kDosNoError && written < writer.used) writer.error = kDosDiskFull;
  writer.used = 0;
  return writer.error == kDosNoError;
}

bool PutToTemp(void* context, const unsigned char* bytes, std::size_t count) {
  TempWriter& writer = *static_cast<TempWriter*>(context);
  while (count > 0) {
    if (writer.used == sizeof writer.block && !WriteOut(writer)) return false;
    const std::size_t room = sizeof writer.block - writer.used;
    const std::size_t part = count < room ? count : room;
    std::memcpy(writer.block + writer.used, bytes, part);
    writer.used += part;
    bytes += part;
    count -= part;
  }
  return true;
}

// The whole new text in NORKEL.TM!: 0, or the DOS number of the failure.
DosError WriteNewText(HostHandle handle, const NewText& text) {
  TempWriter writer;
  writer.handle = handle;
  const bool made = text.put(text.context, TextSink{PutToTemp, &writer});
  if (made && writer.used > 0) (void)WriteOut(writer);
  if (!made && writer.error == kDosNoError) return kDosOutOfMemory;
  return writer.error;
}

// From the create to the rename, with interrupt requests held back.
ReplaceResult Replace(HostDirectory& directory, HostHandle& ticHandle, const char* ticName,
                      const FileStamp& atOpen, const FileAttributes& attributes,
                      const NewText& text) {
  const bool readOnly = attributes.readOnly;
  MadeFile temp;
  // A read-only TIC file's NORKEL.TM! keeps its new text privately.
  if (const DosError error =
          readOnly ? HostCreate(directory, kTempFileName, kPrivateMode, temp)
                   : HostCreateLike(directory, kTempFileName, ticHandle, attributes, temp))
    return Failed(FailedStep::kCreateTemp, error);
  DosError error = WriteNewText(temp.handle, text);
  if (error == kDosNoError && !readOnly)
    error = HostGiveAttributes(directory, temp, ticHandle, attributes);
  if (!error) {
    bool diskFull = false;
    error = HostSync(temp.handle, diskFull);
    if (error == kDosNoError && diskFull) error = kDosDiskFull;
  }
  if (error) return GiveUp(temp.handle, Failed(FailedStep::kWriteTemp, error));
  // The TIC file is looked at after the flush, which may have taken a
  // while, as late as the rename allows.
  FileAttributes late;
  const DosError lateCheck = HostCheckReplaceable(ticHandle, ticName, atOpen, late);
  if (lateCheck == kDosFileNotFound) return GiveUp(temp.handle, Result(Outcome::kLeftAlone));
  if (lateCheck) return GiveUp(temp.handle, Failed(FailedStep::kRename, lateCheck));
  if (readOnly || late.readOnly) {
    // NORKEL.TM! keeps the new text, for its owner alone.
    if (!readOnly) HostMakePrivate(temp.handle);
    (void)HostClose(temp.handle);
    return Result(Outcome::kReadOnly);
  }
  if (const DosError swapped = HostNameLeadsTo(kTempFileName, temp)) {
    // Whatever was put at the name stays where it is, and is never renamed.
    (void)HostClose(temp.handle);
    return Failed(FailedStep::kWriteTemp,
                  swapped == kDosFileNotFound ? kDosGeneralFailure : swapped);
  }
  const DosError failure = HostRenameReplacing(kTempFileName, temp.handle, ticName, ticHandle);
  if (failure == kDosFileNotFound) return Failed(FailedStep::kWriteTemp, kDosGeneralFailure);
  // NORKEL.TM! goes: only a read-only TIC file leaves it standing.
  if (failure) {
    (void)HostRemove(kTempFileName);
    return Failed(FailedStep::kRename, failure);
  }
  HostNoteDirectoryChanged(directory);
  return Result(Outcome::kFixed);
}

}  // namespace

ReplaceResult ReplaceTicFile(HostDirectory& directory, HostHandle& ticHandle, const char* ticName,
                             const FileStamp& atOpen, const FileAttributes& attributes,
                             const NewText& text) {
  // Held until the driver has written the TIC file's lines: so that no
  // request can end the run with a TIC file replaced and no line for it.
  HoldInterrupts();
  const ReplaceResult result = Replace(directory, ticHandle, ticName, atOpen, attributes, text);
  LimitInterruptHold();
  return result;
}
