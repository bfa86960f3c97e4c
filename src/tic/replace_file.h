// Erasing and replacing files by name, with their failures in IoResultCode.
// ReplaceFile puts a finished file in another's place so that the target name
// always holds either its old or its whole new content.
#pragma once

#include "text/short_string.h"

void EraseFile(const ShortString& name);

// The erase of target followed by the rename of source to target, done without
// a moment in which target is missing: when the erase's checks pass (target
// exists, else 2; not read-only, else 5), source replaces target in one atomic
// rename; otherwise the erase's code stays pending and the plain rename is
// tried, as it would be after a failed erase. Signals wait until it is done,
// and a successful replacement is flushed to stable storage.
void ReplaceFile(const ShortString& target, const ShortString& source);
