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
  if (Convert(name, path)) SetIoResult(HostRemove(path));
}

Replacement ReplaceFile(const ShortString& target, const ShortString& source, TextFile& sourceFile,
                        const FileIdentity& targetRead) {
  HostName to, from;
  if (!Convert(target, to) || !Convert(source, from)) {
    DiscardText(sourceFile);
    return Replacement::CannotClose;
  }
  HoldInterrupts();
  FileAttributes attributes;
  std::uint16_t eraseError = HostEraseCheck(to, &attributes, &targetRead);
  Replacement result = Replacement::Done;
  if (eraseError == kDosFileNotFound) {
    // Taken away meanwhile (by a tosser, say), or a new file or a link put in
    // its place: neither may be overwritten.
    DiscardText(sourceFile);
    result = Replacement::TargetGone;
  } else {
    if (eraseError == 0) HostGiveAttributes(sourceFile.handle, attributes);
    CloseText(sourceFile);
    if (IoPending()) {
      result = Replacement::CannotClose;
    } else {
      std::uint16_t renameError =
          eraseError == 0 ? HostRenameReplacing(from, to) : HostRename(from, to);
      if (renameError == 0) {
        HostNoteDirectoryChanged();
      } else {
        if (eraseError == 0) HostMakePrivate(from);
        // The erase check's failure, when there was one, is the cause.
        SetIoResult(renameError);
        SetIoResult(eraseError);
        result =
            eraseError == kDosAccessDenied ? Replacement::RefusedReadOnly : Replacement::Refused;
      }
    }
  }
  ReleaseInterrupts();
  return result;
}
