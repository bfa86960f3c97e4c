#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/memory.h"
#include "platform/posix/beneath.h"
#include "platform/posix/directory_handle.h"
#include "platform/posix/errno_to_dos.h"
#include "text/ascii.h"
#include "text/data_name.h"

namespace {

// Orders a (NUL-terminated) against the n bytes at b, letters folded.
int CompareFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = UpperCaseChar(static_cast<unsigned char>(a[i]));
    unsigned char y = UpperCaseChar(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return a[n] == 0 ? 0 : 1;
}

// Whether a (NUL-terminated) begins with the n bytes at b, letters folded.
bool BeginsFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == 0 || UpperCaseChar(static_cast<unsigned char>(a[i])) !=
                         UpperCaseChar(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void Release(NameIndex& index) {
  HostRelease(index.names);
  HostRelease(index.sorted);
  index = NameIndex{};
}

// Lists the directory open as listing (which is closed here) into index.
// Returns 0, or the DOS number of a failure (8 when memory ran out); a
// listing cut short could have hidden a second match, so it is a failure.
DosError List(int listing, NameIndex& index) {
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    const DosError failure = DosErrorFromDataErrno(errno);
    close(listing);
    return failure;
  }
  rewinddir(dir);
  std::size_t used = 0, room = 0, offsetRoom = 0;
  void* names = nullptr;
  void* offsets = nullptr;
  DosError failure = kDosNoError;
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(dir);
    if (d == nullptr) {
      if (errno != 0) failure = DosErrorFromDataErrno(errno);
      break;
    }
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    std::size_t n = strlen(d->d_name) + 1;
    if (!HostGrow(names, room, used + n, 1) ||
        !HostGrow(offsets, offsetRoom, index.count + 1, sizeof(std::uint32_t))) {
      failure = kDosOutOfMemory;
      break;
    }
    memcpy(static_cast<char*>(names) + used, d->d_name, n);
    static_cast<std::uint32_t*>(offsets)[index.count++] = static_cast<std::uint32_t>(used);
    used += n;
  }
  closedir(dir);
  index.names = static_cast<char*>(names);
  index.sorted = static_cast<std::uint32_t*>(offsets);
  const char* pool = index.names;
  std::sort(index.sorted, index.sorted + index.count, [pool](std::uint32_t a, std::uint32_t b) {
    return CompareFolded(pool + a, pool + b, strlen(pool + b)) < 0;
  });
  return failure;
}

// The index of the directory open as directory (the run's own handle when
// current is set), made the first time the directory is met.
DosError IndexOf(DirectoryFacts& facts, int directory, bool current, const NameIndex*& found) {
  if (current && facts.currentIndex < facts.indexCount) {
    found = &facts.indexes[facts.currentIndex];
    return kDosNoError;
  }
  struct stat st;
  if (fstat(directory, &st) != 0) return DosErrorFromDataErrno(errno);
  for (std::size_t i = 0; i < facts.indexCount; ++i) {
    if (facts.indexes[i].device == st.st_dev && facts.indexes[i].inode == st.st_ino) {
      if (current) facts.currentIndex = i;
      found = &facts.indexes[i];
      return kDosNoError;
    }
  }
  void* items = facts.indexes;
  if (!HostGrow(items, facts.indexRoom, facts.indexCount + 1, sizeof(NameIndex)))
    return kDosOutOfMemory;
  facts.indexes = static_cast<NameIndex*>(items);
  NameIndex& index = facts.indexes[facts.indexCount] = NameIndex{};
  index.device = st.st_dev;
  index.inode = st.st_ino;
  // The current directory is listed through the run's own handle of it.
  int listing =
      current ? dup(directory) : openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DosError failure = listing < 0 ? DosErrorFromDataErrno(errno) : List(listing, index);
  if (failure) {
    Release(index);
    return failure;
  }
  if (current) facts.currentIndex = facts.indexCount;
  ++facts.indexCount;
  found = &index;
  return kDosNoError;
}

// The spelling of the index's one entry that matches component (length
// bytes), or nullptr.
const char* OnlyMatch(const NameIndex& index, const char* component, std::size_t length) {
  const std::uint32_t* begin = index.sorted;
  const std::uint32_t* end = begin + index.count;
  const std::uint32_t* at = std::lower_bound(begin, end, 0u, [&](std::uint32_t offset, unsigned) {
    return CompareFolded(index.names + offset, component, length) < 0;
  });
  if (at == end || CompareFolded(index.names + *at, component, length) != 0) return nullptr;
  if (at + 1 != end && CompareFolded(index.names + at[1], component, length) == 0) return nullptr;
  return index.names + *at;
}

bool KeptAsWritten(const char* component, std::size_t length) {
  return length == 0 || (length == 1 && component[0] == '.') ||
         (length == 2 && component[0] == '.' && component[1] == '.');
}

// The directory at path (as resolved so far) for looking into: the run's own
// handle for the current directory, else one opened beneath it, which the
// caller closes.
DosError ReachDirectory(HostDirectory& current, const char* path, int& directory, bool& opened) {
  opened = path[0] != 0;
  if (!opened) {
    DosError failure = kDosNoError;
    directory = HostDirectoryDescriptor(current, failure);
    return failure;
  }
  int error = OpenBeneath(AT_FDCWD, path, O_PATH | O_DIRECTORY, directory);
  return error == 0 ? kDosNoError : DosErrorFromDataErrno(error);
}

// out holds the resolved path up to the component at start, then the
// component as written and a NUL at start + length. Puts in its place the
// spelling the directory has: the component itself when it is there as
// written (a symbolic link that dangles included), else the one entry of the
// directory's index that matches it.
DosError MatchInDirectory(HostDirectory& current, char* out, std::size_t start,
                          std::size_t length) {
  char* component = out + start;
  // Cut there for a moment, out names the directory that holds the component.
  const char first = component[0];
  component[0] = '\0';
  int directory = -1;
  bool opened = false;
  DosError failure = ReachDirectory(current, out, directory, opened);
  component[0] = first;
  const NameIndex* index = nullptr;
  if (!failure) {
    struct stat st;
    const bool asWritten = fstatat(directory, component, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!asWritten) failure = IndexOf(current.facts, directory, !opened, index);
    if (opened) close(directory);
  }
  if (failure != kDosNoError || index == nullptr) return failure;
  const char* spelling = OnlyMatch(*index, component, length);
  if (spelling == nullptr) return kDosFileNotFound;
  memcpy(component, spelling, length);
  return kDosNoError;
}

}  // namespace

DosError ResolveDosName(HostDirectory& current, const char* name, char* out, std::size_t room) {
  std::size_t n = strlen(name);
  if (room < n + 1) return kDosFileNotFound;
  memcpy(out, name, n + 1);
  std::size_t start = 0;
  while (start <= n) {
    const char* slash = strchr(name + start, '/');
    std::size_t end = slash != nullptr ? static_cast<std::size_t>(slash - name) : n;
    if (!KeptAsWritten(name + start, end - start)) {
      out[end] = '\0';
      DosError failure = MatchInDirectory(current, out, start, end - start);
      out[end] = name[end];
      if (failure) return failure;
    }
    start = end + 1;
  }
  return kDosNoError;
}

DosError ListDosNamesLike(HostDirectory& current, const char* folder, const char* prefix,
                          std::size_t length,
                          void (*each)(void* context, const char* entry, std::size_t length),
                          void* context) {
  char resolved[kDataNameRoom];
  resolved[0] = '\0';
  DosError failure =
      folder[0] == '\0' ? kDosNoError : ResolveDosName(current, folder, resolved, sizeof resolved);
  int directory = -1;
  bool opened = false;
  if (!failure) failure = ReachDirectory(current, resolved, directory, opened);
  const NameIndex* index = nullptr;
  if (!failure) {
    failure = IndexOf(current.facts, directory, !opened, index);
    if (opened) close(directory);
  }
  if (failure) return failure;
  const std::uint32_t* end = index->sorted + index->count;
  const std::uint32_t* at =
      std::lower_bound(static_cast<const std::uint32_t*>(index->sorted), end, 0u,
                       [&](std::uint32_t offset, unsigned) {
                         return CompareFolded(index->names + offset, prefix, length) < 0;
                       });
  for (; at != end && BeginsFolded(index->names + *at, prefix, length); ++at)
    each(context, index->names + *at, strlen(index->names + *at));
  return kDosNoError;
}

void ForgetDosNames(HostDirectory& current) {
  DirectoryFacts& facts = current.facts;
  for (std::size_t i = 0; i < facts.indexCount; ++i) Release(facts.indexes[i]);
  HostRelease(facts.indexes);
  facts.indexes = nullptr;
  facts.indexCount = facts.indexRoom = 0;
  facts.currentIndex = SIZE_MAX;
}
