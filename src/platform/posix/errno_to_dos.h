// The host's errno values as the DOS numbers the rest of the program sees.
#pragma once

#include <cstdint>

// DOS number for a host errno; unknown errors are a general failure.
std::uint16_t DosErrorFromErrno(int hostErrno);

// DOS number for a failure to reach a directory named by a path: whatever
// part of the way is missing, DOS calls it a path not found.
std::uint16_t DosErrorFromPathErrno(int hostErrno);
