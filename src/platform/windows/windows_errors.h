// Windows's error numbers as the DOS numbers the rest of the program sees,
// through one table (windows_errors.cpp).
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

// The DOS number for a Windows error number; one the table does not know is
// a general failure (162), and so is 0, which no failure should report.
DosError DosErrorFromWindows(std::uint32_t error);

// The DOS number of the calling thread's last Windows error.
DosError LastDosError();

// The DOS number for a failure to reach a path the user named: whatever
// part of the way is missing, DOS calls it a path not found.
DosError DosPathErrorFromWindows(std::uint32_t error);
