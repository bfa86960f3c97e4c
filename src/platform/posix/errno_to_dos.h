// The host's errno values as the DOS numbers the rest of the program sees.
#pragma once

#include <cstdint>

// DOS number for a host errno; unknown errors are a general failure.
std::uint16_t DosErrorFromErrno(int hostErrno);
