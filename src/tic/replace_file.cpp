#include "tic/replace_file.h"

#include "io/io_result.h"
#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The checks and the rename, with the interrupt request held back.
Replacement Replace(TextFile& sourceFile, TextFile& targetFile) {
  const char* to = targetFile.name;
  const char* from = sourceFile.name;
  FileAttributes attributes;
  const std::uint16_t check =
      HostCheckReplaceable(targetFile.handle, to, targetFile.stamp, attributes);
  if (check == kDosFileNotFound) {
    DiscardText(sourceFile);
    return Replacement::TargetGone;
  }
  if (check == 0) {
    SetIoResult(HostGiveAttributes(sourceFile.handle, targetFile.handle, attributes));
    if (IoPending()) return Replacement::CannotWrite;
  }
  CloseText(sourceFile);
  if (IoPending()) return Replacement::CannotWrite;
  if (check == kDosAccessDenied) return Replacement::RefusedReadOnly;
  if (check != 0) {
    HostMakePrivate(from);
    SetIoResult(check);
    return Replacement::Refused;
  }
  // Closing the new text made it durable, which may take a while: the file
  // is looked at once more as late as the rename allows.
  FileAttributes late;
  const std::uint16_t lateCheck =
      HostCheckReplaceable(targetFile.handle, to, targetFile.stamp, late);
  if (lateCheck == kDosFileNotFound) return Replacement::TargetGone;
  const std::uint16_t failure =
      lateCheck != 0 ? lateCheck : HostRenameReplacing(from, to, targetFile.handle);
  if (targetFile.handle == kNoHandle) targetFile.state = TextState::Closed;
  if (failure == 0) {
    HostNoteDirectoryChanged();
    return Replacement::Done;
  }
  HostMakePrivate(from);
  SetIoResult(failure);
  return Replacement::Refused;
}

}  // namespace

void EraseFile(const TextFile& file) {
  SetIoResult(HostRemove(file.name));
}

Replacement ReplaceFile(TextFile& sourceFile, TextFile& targetFile) {
  HoldInterrupts();
  const Replacement result = Replace(sourceFile, targetFile);
  ReleaseInterrupts();
  return result;
}
