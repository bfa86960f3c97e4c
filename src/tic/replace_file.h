// Erasing and replacing files by name, with their failures in IoResultCode.
// ReplaceFile puts a finished file in another's place so that the target name
// always holds either its old or its whole new content.
#pragma once

#include "text/short_string.h"
#include "tic/text_file.h"

void EraseFile(const ShortString& name);

enum class Replacement {
  Done,         // source now holds target's name, permissions and owner
  TargetGone,   // target no longer exists: nothing renamed, source still open
  CannotClose,  // source's close failed (code pending): nothing renamed
  Refused,      // the rename failed (code pending): target keeps its old text
};

// The erase of target followed by the rename of source to target, done without
// a moment in which target is missing. source is the file just written and
// flushed as sourceFile, which is closed here. When the erase's checks pass
// (target exists; not read-only, else 5), source is given target's permission
// bits and, where the process may, its owner and group, and replaces target in
// one atomic rename; when target is read-only the plain rename is tried, as it
// would be after a failed erase, and fails. Signals wait until it is done. The
// directory's flush is left to the end of the run.
Replacement ReplaceFile(const ShortString& target, const ShortString& source, TextFile& sourceFile);
