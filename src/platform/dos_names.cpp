#include "platform/dos_names.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/dos_errors.h"

namespace {

// Only ASCII letters fold: bytes from 0x80 up mean different letters in
// different code pages, so they must match exactly.
char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringAsciiCase(const char* entry, const char* component, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (entry[i] == '\0' || FoldAscii(entry[i]) != FoldAscii(component[i])) return false;
  }
  return entry[length] == '\0';
}

// out holds the resolved path up to the component at start, then the
// component as written and a NUL at start + length. Returns true after writing
// the spelling of the directory's one entry that matches it.
bool MatchInDirectory(char* out, std::size_t start, std::size_t length) {
  char* component = out + start;
  char saved = component[0];
  component[0] = '\0';
  DIR* dir = opendir(start == 0 ? "." : out);
  component[0] = saved;
  if (dir == nullptr) return false;
  // A match has the component's length, and no entry is longer than NAME_MAX.
  char spelling[NAME_MAX];
  int matches = 0;
  bool readAll = false;
  while (matches < 2) {
    errno = 0;
    struct dirent* d = readdir(dir);
    if (d == nullptr) {
      // A listing cut short by an error may have hidden a second match.
      readAll = errno == 0;
      break;
    }
    if (!SameIgnoringAsciiCase(d->d_name, component, length)) continue;
    if (++matches == 1) memcpy(spelling, d->d_name, length);
  }
  closedir(dir);
  if (!readAll || matches != 1) return false;
  memcpy(component, spelling, length);
  return true;
}

}  // namespace

std::uint16_t ResolveDosName(const char* name, char* out, std::size_t room) {
  std::size_t n = strlen(name);
  if (room < n + 1) return kDosFileNotFound;
  memcpy(out, name, n + 1);
  std::size_t start = 0;
  while (start <= n) {
    const char* component = name + start;
    const char* slash = strchr(component, '/');
    std::size_t end = slash != nullptr ? static_cast<std::size_t>(slash - name) : n;
    std::size_t length = end - start;
    bool keep = length == 0 || (length == 1 && component[0] == '.') ||
                (length == 2 && component[0] == '.' && component[1] == '.');
    if (!keep) {
      out[end] = '\0';
      // lstat, so that a symbolic link as written counts even when it dangles.
      struct stat st;
      bool found = lstat(out, &st) == 0 || MatchInDirectory(out, start, length);
      out[end] = name[end];
      if (!found) return kDosFileNotFound;
    }
    start = end + 1;
  }
  return 0;
}
