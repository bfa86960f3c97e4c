// Windows's error numbers as the DOS numbers the rest of the program sees,
// through one table (windows_errors.cpp).
#pragma once

#include <cstdint>

// The DOS number for a Windows error number; one the table does not know is
// a general failure (162), and so is 0, which no failure should report.
std::uint16_t DosErrorFromWindows(std::uint32_t error);

// The DOS number of the calling thread's last Windows error.
std::uint16_t LastDosError();

// The DOS number for a failure to reach a path the user named: whatever
// part of the way is missing, DOS calls it a path not found.
std::uint16_t DosPathErrorFromWindows(std::uint32_t error);
