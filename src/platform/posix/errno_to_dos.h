// The host's errno values as the DOS numbers the rest of the program sees.
#pragma once

#include <cstdint>

// DOS number for a host errno; unknown errors are a general failure.
std::uint16_t DosErrorFromErrno(int hostErrno);

// DOS number for a failure to reach a directory named by a path: whatever
// part of the way is missing, DOS calls it a path not found.
std::uint16_t DosErrorFromPathErrno(int hostErrno);

// DOS number for a failure to open a data name or reach a directory on its
// way: one that says the name leads to no file (nothing there, a component
// that is no directory, a way out of the directory (beneath.h), a name no
// file can have) is "not found"; any other is its own number.
std::uint16_t DosErrorFromDataErrno(int hostErrno);

// Whether a write's failure is one a full disk stands for, as on DOS: a full
// disk, a full quota, the file-size limit (with SIGXFSZ ignored).
bool IsDiskFullErrno(int hostErrno);
