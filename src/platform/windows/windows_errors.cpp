#include "platform/windows/windows_errors.h"

#include <windows.h>

#include "platform/dos_errors.h"

namespace {

// A run of Windows numbers, first to last, mapped to consecutive DOS numbers
// from dosFirst.
struct ErrorRange {
  std::uint32_t first, last;
  std::uint16_t dosFirst;
};

// Windows keeps the DOS numbers of INT 21h where they had one: 2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, 6 invalid
// handle, 8 out of memory, 15 invalid drive, 17 not same device, 18 no more
// files, 32 sharing violation, 33 lock violation. Its 19 to 31 are the INT 24h
// critical errors (19 write-protected, 21 not ready, 31 general failure),
// which DOS programs report as 150 plus the device error. 39 (handle disk
// full) and 112 (disk full) are the run-time library's 101, and so are the
// two other ends of a write that a full disk stands for here as on Linux:
// 223 (file too large, as EFBIG) and 1295 (quota exceeded, as EDQUOT); 267 (the
// directory name is invalid: not a directory) is a path not found; 123
// (invalid name), 161 (bad path name) and 206 (name too long) name no file.
constexpr ErrorRange kWindowsToDos[] = {
    {2, 6, 2},     {8, 8, 8},       {15, 15, 15},    {17, 18, 17},      {19, 31, 150},
    {32, 33, 32},  {39, 39, 101},   {112, 112, 101}, {123, 123, 2},     {161, 161, 2},
    {206, 206, 2}, {223, 223, 101}, {267, 267, 3},   {1295, 1295, 101},
};

}  // namespace

DosError DosErrorFromWindows(std::uint32_t error) {
  for (const ErrorRange& r : kWindowsToDos) {
    if (error >= r.first && error <= r.last)
      return DosError{static_cast<std::uint16_t>(r.dosFirst + (error - r.first))};
  }
  return kDosGeneralFailure;
}

DosError DosPathErrorFromWindows(std::uint32_t error) {
  const DosError failure = DosErrorFromWindows(error);
  return failure == kDosFileNotFound ? kDosPathNotFound : failure;
}

DosError LastDosError() {
  return DosErrorFromWindows(GetLastError());
}
