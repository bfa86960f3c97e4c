// The run's own files in the directory it works in, which no data name may
// find: the entries its directory search yielded (dir_search.h), the files it
// made (HostCreate) and the names it tells here (its work file, which may
// stand from an earlier run); on POSIX its lock file too. An open of a data
// file that leads to one of them, by whatever name, gives 2, as for the log
// (log_file.h). POSIX knows them by device and inode, a listed entry by the
// listing's own inode number, without another call; Windows, whose listing
// tells no file index, by their names, held against the final path of the
// file a data name opened. They are forgotten when the directory is let go
// (current_directory.h).
#pragma once

#include "platform/current_directory.h"

// A name in the current directory that is the run's own; on POSIX what
// stands there now is noted, links not followed.
void HostNoteOwnName(HostDirectory& directory, const char* name);
