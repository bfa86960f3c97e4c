#include "platform/dir_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "platform/posix/directory_handle.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/own_files.h"
#include "text/dos_pattern.h"

namespace {

bool Admitted(const HostDirectory& directory, DIR* dir, const struct dirent* d) {
  const char* name = d->d_name;
  if (name[0] == '.') return false;
  struct stat st;
  // The run's log, whatever its name, is no TIC file.
  if (MayBeLogFile(directory.log, d->d_ino) &&
      fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      IsLogFile(directory.log, st.st_dev, st.st_ino))
    return false;
  // The directory already tells the kind of most entries; file systems that
  // do not say are asked. A symbolic link is never followed: its target may lie
  // anywhere, and a run must not copy it into a file of the directory.
  if (d->d_type != DT_UNKNOWN) return d->d_type == DT_REG;
  return fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

DosError Advance(HostDirectory& directory, SearchEntry& entry) {
  DIR* dir = static_cast<DIR*>(entry.directory);
  if (dir == nullptr) return kDosNoMoreFiles;
  for (;;) {
    errno = 0;
    struct dirent* d = readdir(dir);
    if (d == nullptr) {
      DosError error = errno == 0 ? kDosNoMoreFiles : DosErrorFromErrno(errno);
      closedir(dir);
      entry.directory = nullptr;
      return error;
    }
    if (!MatchesDosPattern(entry.pattern, d->d_name) || !Admitted(directory, dir, d)) continue;
    NoteOwnFile(directory, entry.device, d->d_ino);
    std::size_t n = strlen(d->d_name);
    memcpy(entry.name, d->d_name, n + 1);
    entry.nameLength = static_cast<std::uint8_t>(n);
    return kDosNoError;
  }
}

}  // namespace

DosError SearchFirst(HostDirectory& directory, const char* pattern, SearchEntry& entry) {
  if (entry.directory != nullptr) closedir(static_cast<DIR*>(entry.directory));
  entry = SearchEntry{};
  strncpy(entry.pattern, pattern, kSearchNameMax);
  // A stream of its own over the run's handle of the directory: no second
  // open of the directory, and a listing from its start.
  DosError failure = kDosNoError;
  const int handle = HostDirectoryDescriptor(directory, failure);
  if (handle < 0) return failure;
  int fd = dup(handle);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    DosError error = DosErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    return error;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    DosError error = DosErrorFromErrno(errno);
    closedir(dir);
    return error;
  }
  entry.device = st.st_dev;
  rewinddir(dir);
  entry.directory = dir;
  return Advance(directory, entry);
}

DosError SearchNext(HostDirectory& directory, SearchEntry& entry) {
  return Advance(directory, entry);
}
