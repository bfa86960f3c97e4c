#include "tic/replace_file.h"

#include "io/io_result.h"
#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using HostName = char[kShortStringCapacity + 1];

bool Convert(const ShortString& name, HostName& out) {
  if (ToCString(name, out)) return true;
  SetIoResult(kDosFileNotFound);
  return false;
}

}  // namespace

void EraseFile(const ShortString& name) {
  HostName path;
  if (Convert(name, path)) SetIoResult(HostErase(path));
}

Replacement ReplaceFile(const ShortString& target, const ShortString& source,
                        TextFile& sourceFile) {
  HostName to, from;
  if (!Convert(target, to) || !Convert(source, from)) {
    DiscardText(sourceFile);
    return Replacement::CannotClose;
  }
  HoldInterrupts();
  FileAttributes attributes;
  std::uint16_t eraseError = HostEraseCheck(to, &attributes);
  Replacement result = Replacement::Done;
  if (eraseError == kDosFileNotFound) {
    // Taken away meanwhile (by a tosser, say): it must not come back.
    DiscardText(sourceFile);
    result = Replacement::TargetGone;
  } else {
    if (eraseError == 0) HostGiveAttributes(sourceFile.handle, attributes);
    CloseText(sourceFile);
    if (IoPending()) {
      result = Replacement::CannotClose;
    } else {
      SetIoResult(eraseError);
      std::uint16_t renameError =
          eraseError == 0 ? HostRenameReplacing(from, to) : HostRename(from, to);
      if (renameError == 0) {
        // In place after all (the target went between check and rename).
        TakeIoResult();
        HostNoteDirectoryChanged();
      } else {
        SetIoResult(renameError);
        result = Replacement::Refused;
      }
    }
  }
  ReleaseInterrupts();
  return result;
}
