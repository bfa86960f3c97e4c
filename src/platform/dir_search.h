// Directory search of the current directory, DOS style: SearchFirst and
// SearchNext yield, in the order the host lists them, the regular files
// (read-only ones included) whose names match a pattern. Hidden files (names
// that begin with a dot), directories, symbolic links, devices, FIFOs and
// sockets are never admitted, nor is the run's log (log_file.h). Every entry
// yielded is one of the run's own files (own_files.h). Names are
// those of the host, up to 255 bytes. Patterns are DOS wildcards
// (text/dos_pattern.h).
#pragma once

#include <cstdint>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"

constexpr unsigned kSearchNameMax = 255;

struct SearchEntry {
  char name[kSearchNameMax + 1] = {};  // NUL-terminated
  std::uint8_t nameLength = 0;
  char pattern[kSearchNameMax + 1] = {};
  void* directory = nullptr;  // the host's open directory stream
  std::uint64_t device = 0;   // POSIX: the directory's device
};

// Each returns the search's error: 0 when the entry holds a match, 18 when
// no entry is left, otherwise the DOS number of the host's failure to read
// the directory. The search ends at the first error.
[[nodiscard]] DosError SearchFirst(HostDirectory& directory, const char* pattern,
                                   SearchEntry& entry);
[[nodiscard]] DosError SearchNext(HostDirectory& directory, SearchEntry& entry);
