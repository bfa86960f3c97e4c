// Erasing the run's own files and replacing one open file by another, with
// their failures in IoResultCode.
// ReplaceFile puts a finished file in another's place so that the target name
// always holds either its old or its whole new content.
#pragma once

#include "tic/text_file.h"

// Removes one of the run's own files by the name it was opened by, whatever
// its permissions.
void EraseFile(const TextFile& file);

enum class Replacement {
  Done,             // source now holds target's name, permissions, ACL and owner
  TargetGone,       // target was taken away, changed or replaced: nothing renamed
  CannotWrite,      // source could not be given target's ACL or closed (code pending)
  RefusedReadOnly,  // target is read-only: it keeps its old text, source is closed
  Refused,          // the check or the rename failed otherwise (code pending): likewise
};

// Replaces target, the file held open as targetFile since it was read, by
// source, the file just written and flushed as sourceFile (each by the name
// it was opened by), which is closed here (or left open for the caller to discard when it cannot be
// given the target's attributes). Just before, target is checked: it must still be linked,
// unchanged since its open (its read lease, if it has one, unbroken), and the name must still lead
// to it; otherwise it was taken away or written meanwhile and is left as it is. A read-only target
// is never renamed over. Otherwise source is given target's ACL, permission bits and, where the
// process may, its owner and group, and replaces target in one atomic rename
// (and is made private again if that fails). Signals wait until it is done.
// targetFile stays open where the host can replace a file held open (it is
// closed where it cannot); the directory's flush is left to the end of the
// run.
Replacement ReplaceFile(TextFile& sourceFile, TextFile& targetFile);
