// The system's own wording of a Windows error, for the user: the words the
// POSIX host takes from strerror.
#pragma once

#include <cstdint>

// The text in code page 437 ('?' for a character outside it), without its
// line end; valid until the next call.
const char* HostMessageOf(std::uint32_t error);
