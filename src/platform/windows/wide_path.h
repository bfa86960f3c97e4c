// Paths as the Windows realisation hands them to the system: UTF-16, full, in
// the \\?\ form, which takes every name as written (no dots or spaces trimmed,
// no device names, no limit of 260 units). The run's working directory is
// kept here, not as the process's current directory: every name of the run
// is joined to it, and once the run's handle of it is open it is that
// handle's final path, links resolved, so that the final path of anything
// opened in it can be checked against it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/host_handle.h"

// The longest \\?\ path, 32767 units, and its NUL.
constexpr std::size_t kWidePathRoom = 32768;

struct WidePath {
  wchar_t text[kWidePathRoom];
  std::size_t length = 0;
};

// Appends count units; false (the path unchanged) when they do not fit.
bool AppendUnits(WidePath& path, const wchar_t* units, std::size_t count);

// The run's working directory: the directory the program was started in
// until SetWorkingDirectory names another. No separator at its end, unless it
// is a drive's root.
const WidePath& WorkingDirectory();
void SetWorkingDirectory(HostHandle directory, const WidePath& path);

// The working directory, a separator and name (the program's text, each '/'
// taken as '\'); false when the path would be too long.
bool FullPathOf(const char* name, WidePath& out);

// A path the user gave (a command-line argument, or text in its place), made
// full against the directory the program was started in; false when it is
// too long or Windows cannot make it full.
bool UserPathOf(const char* text, WidePath& out);

// Opens a directory, or a file, by its path to look at it or list it: with
// the access given, sharing everything, links followed.
HANDLE OpenToLookAt(const WidePath& path, DWORD access);

// The final path of an open file or directory, links resolved, in \\?\ form;
// false, with the last error set, when it cannot be had.
bool FinalPathOf(HostHandle handle, WidePath& out);

// 0 when the open handle's final path is the working directory's entry name
// itself (no link, in the directory or on the way, led elsewhere), 2 when it
// is not, else the code of the failure to tell: a file whose place cannot be
// learnt is a failure, never one that is not there.
DosError CheckWorkingDirectoryEntry(HostHandle handle, const char* name);

// The same for a final path anywhere beneath the working directory; below,
// when asked, then points to the final path's part below it (valid until the
// next call).
DosError CheckBeneathWorkingDirectory(HostHandle handle, const wchar_t** below = nullptr);

// Whether the open handle's final path is path's own, its last component not
// a link: the final path of path's parent directory and that component.
bool IsPathItself(HostHandle handle, const WidePath& path);
