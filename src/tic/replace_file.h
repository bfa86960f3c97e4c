// Erasing and replacing files by name, with their failures in IoResultCode.
// ReplaceFile puts a finished file in another's place so that the target name
// always holds either its old or its whole new content.
#pragma once

#include "text/short_string.h"
#include "tic/text_file.h"

// Removes one of the run's own files, whatever its permissions.
void EraseFile(const ShortString& name);

enum class Replacement {
  Done,             // source now holds target's name, permissions and owner
  TargetGone,       // target no longer leads to the file read: nothing renamed
  CannotClose,      // source's close failed (code pending): nothing renamed
  RefusedReadOnly,  // target is read-only (code pending): it keeps its old text
  Refused,          // the rename failed otherwise (code pending): likewise
};

// The erase of target followed by the rename of source to target, done without
// a moment in which target is missing. source is the file just written and
// flushed as sourceFile, which is closed here; targetRead is the file that was
// read as target. When the erase's checks pass (target still is that file; not
// read-only), source is given target's permission bits and, where the process
// may, its owner and group, and replaces target in one atomic rename (and is
// made private again if that fails). When target is read-only the plain rename
// is tried, as it would be after a failed erase, and fails. A target taken away
// or replaced by another file meanwhile is left as it is. Signals wait until
// it is done. The directory's flush is left to the end of the run.
Replacement ReplaceFile(const ShortString& target, const ShortString& source, TextFile& sourceFile,
                        const FileIdentity& targetRead);
