// Directory search of the current directory, DOS style: SearchFirst and
// SearchNext yield, in the order the host lists them, the entries whose names
// match a pattern and whose kind the attribute mask admits. The mask 0x20
// admits regular files (read-only ones included); 0x10 adds directories, 0x02
// hidden files (names that begin with a dot). Symbolic links, devices, FIFOs
// and sockets are never admitted. Names longer than 12 bytes are
// not 8.3 names and are passed over. Patterns are DOS wildcards (* and ?),
// matched without regard to ASCII letter case, name and extension apart.
#pragma once

#include <cstdint>

constexpr unsigned kSearchNameMax = 12;

struct SearchEntry {
  char name[kSearchNameMax + 1] = {};  // NUL-terminated
  std::uint8_t nameLength = 0;
  std::uint16_t mask = 0;
  char pattern[kSearchNameMax + 1] = {};
  void* directory = nullptr;  // the host's open directory stream
};

// 0 when the entry holds a match, 18 when no entry is left, otherwise the
// DOS number of the host's failure to read the directory.
extern std::uint16_t SearchError;

void SearchFirst(const char* pattern, std::uint16_t mask, SearchEntry& entry);
void SearchNext(SearchEntry& entry);

// Does name match the DOS wildcard pattern?
bool MatchesDosPattern(const char* pattern, const char* name);
