// The host's errno values as the DOS numbers the rest of the program sees.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

// DOS number for a host errno; unknown errors are a general failure.
DosError DosErrorFromErrno(int hostErrno);

// DOS number for a failure to reach a directory named by a path: whatever
// part of the way is missing, DOS calls it a path not found.
DosError DosErrorFromPathErrno(int hostErrno);

// DOS number for a failure to open a name for reading (a data name, or a TIC
// name opened without following a link) or reach a directory on its way: one
// that says the name leads to no file that can be read (nothing there, a
// component that is no directory, a way out of the directory (beneath.h), a
// name no file can have, a link not followed, a socket or a device node
// without its device) is "not found"; any other is its own number.
DosError DosErrorFromDataErrno(int hostErrno);

// Whether a write's failure is one a full disk stands for, as on DOS: those
// the table gives 101 (a full disk, a full quota, the file-size limit with
// SIGXFSZ ignored).
bool IsDiskFullErrno(int hostErrno);
