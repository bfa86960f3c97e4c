#include "platform/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "text/ascii.h"

namespace {

char Fold(char c) {
  return static_cast<char>(UpperCaseChar(static_cast<unsigned char>(c)));
}

// Wildcard match of one part (name or extension), lengths given.
bool MatchPart(const char* p, unsigned pn, const char* s, unsigned sn) {
  if (pn == 0) return sn == 0;
  if (p[0] == '*') {
    for (unsigned skip = 0; skip <= sn; ++skip) {
      if (MatchPart(p + 1, pn - 1, s + skip, sn - skip)) return true;
    }
    return false;
  }
  if (sn == 0) return false;
  if (p[0] != '?' && Fold(p[0]) != Fold(s[0])) return false;
  return MatchPart(p + 1, pn - 1, s + 1, sn - 1);
}

// Splits at the last dot: the text before it and the text after it.
void SplitAtLastDot(const char* text, unsigned& baseLength, const char*& ext, unsigned& extLength) {
  unsigned n = static_cast<unsigned>(strlen(text));
  const char* dot = strrchr(text, '.');
  if (dot == nullptr) {
    baseLength = n;
    ext = text + n;
    extLength = 0;
  } else {
    baseLength = static_cast<unsigned>(dot - text);
    ext = dot + 1;
    extLength = n - baseLength - 1;
  }
}

bool Admitted(DIR* dir, const struct dirent* d) {
  const char* name = d->d_name;
  if (name[0] == '.') return false;
  // The directory already tells the kind of most entries; file systems that
  // do not say are asked. A symbolic link is never followed: its target may lie
  // anywhere, and a run must not copy it into a file of the directory.
  if (d->d_type != DT_UNKNOWN) return d->d_type == DT_REG;
  struct stat st;
  return fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

std::uint16_t Advance(SearchEntry& entry) {
  DIR* dir = static_cast<DIR*>(entry.directory);
  if (dir == nullptr) return kDosNoMoreFiles;
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(dir);
    if (d == nullptr) {
      std::uint16_t error = errno == 0 ? kDosNoMoreFiles : DosErrorFromErrno(errno);
      closedir(dir);
      entry.directory = nullptr;
      return error;
    }
    if (!MatchesDosPattern(entry.pattern, d->d_name) || !Admitted(dir, d)) continue;
    std::size_t n = strlen(d->d_name);
    memcpy(entry.name, d->d_name, n + 1);
    entry.nameLength = static_cast<std::uint8_t>(n);
    return 0;
  }
}

}  // namespace

bool MatchesDosPattern(const char* pattern, const char* name) {
  unsigned pb, pe, nb, ne;
  const char *pext, *next;
  SplitAtLastDot(pattern, pb, pext, pe);
  SplitAtLastDot(name, nb, next, ne);
  return MatchPart(pattern, pb, name, nb) && MatchPart(pext, pe, next, ne);
}

std::uint16_t SearchFirst(const char* pattern, SearchEntry& entry) {
  if (entry.directory != nullptr) closedir(static_cast<DIR*>(entry.directory));
  entry = SearchEntry{};
  strncpy(entry.pattern, pattern, kSearchNameMax);
  // A stream of its own over the run's handle of the directory: no second
  // open of the directory, and a listing from its start.
  std::uint16_t failure = HostOpenCurrentDirectory();
  if (failure != 0) return failure;
  int fd = dup(HostDirectoryHandle());
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    std::uint16_t error = DosErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    return error;
  }
  rewinddir(dir);
  entry.directory = dir;
  return Advance(entry);
}

std::uint16_t SearchNext(SearchEntry& entry) {
  return Advance(entry);
}
