#include "tic/replace_file.h"

#include "io/io_result.h"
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

void ReplaceFile(const ShortString& target, const ShortString& source) {
  HostName to, from;
  if (!Convert(target, to) || !Convert(source, from)) return;
  HoldInterrupts();
  std::uint16_t eraseError = HostEraseCheck(to);
  SetIoResult(eraseError);
  std::uint16_t renameError =
      eraseError == 0 ? HostRenameReplacing(from, to) : HostRename(from, to);
  SetIoResult(renameError);
  if (renameError == 0) HostSyncCurrentDirectory();
  ReleaseInterrupts();
}
