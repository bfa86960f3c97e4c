#include "platform/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/dos_errors.h"

std::uint16_t SearchError = 0;

namespace {

constexpr std::uint16_t kAttrHidden = 0x02;
constexpr std::uint16_t kAttrDirectory = 0x10;

char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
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

bool Admitted(const struct dirent* d, std::uint16_t mask) {
  const char* name = d->d_name;
  if (name[0] == '.' && !(mask & kAttrHidden)) return false;
  // The directory already tells the kind of most entries; file systems that
  // do not say are asked. A symbolic link is never followed: its target may lie
  // anywhere, and a run must not copy it into a file of the directory.
  if (d->d_type == DT_REG) return true;
  if (d->d_type == DT_DIR) return (mask & kAttrDirectory) != 0;
  if (d->d_type != DT_UNKNOWN) return false;
  struct stat st;
  if (lstat(name, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  return S_ISDIR(st.st_mode) && (mask & kAttrDirectory);
}

void Advance(SearchEntry& entry) {
  DIR* dir = static_cast<DIR*>(entry.directory);
  if (dir == nullptr) {
    SearchError = kDosNoMoreFiles;
    return;
  }
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(dir);
    if (d == nullptr) {
      SearchError = errno == 0 ? kDosNoMoreFiles : DosErrorFromErrno(errno);
      closedir(dir);
      entry.directory = nullptr;
      return;
    }
    std::size_t n = strlen(d->d_name);
    if (n > kSearchNameMax) continue;
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    if (!MatchesDosPattern(entry.pattern, d->d_name)) continue;
    if (!Admitted(d, entry.mask)) continue;
    memcpy(entry.name, d->d_name, n + 1);
    entry.nameLength = static_cast<std::uint8_t>(n);
    SearchError = 0;
    return;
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

void SearchFirst(const char* pattern, std::uint16_t mask, SearchEntry& entry) {
  if (entry.directory != nullptr) closedir(static_cast<DIR*>(entry.directory));
  entry = SearchEntry{};
  strncpy(entry.pattern, pattern, kSearchNameMax);
  entry.mask = mask;
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    SearchError = DosErrorFromErrno(errno);
    return;
  }
  entry.directory = dir;
  Advance(entry);
}

void SearchNext(SearchEntry& entry) {
  Advance(entry);
}
