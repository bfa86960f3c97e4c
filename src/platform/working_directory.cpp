/*
 * Changes the process's current directory, giving a DOS code and the system's message on failure.
 */
#include "platform/working_directory.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/dos_errors.h"

std::uint16_t HostChangeDirectory(const char* path, const char*& hostMessage) {
  if (chdir(path) == 0) return 0;
  // Saved first, since strerror may change errno.
  const int failure = errno;
  hostMessage = strerror(failure);
  if (failure == ENOENT || failure == ENOTDIR) return kDosPathNotFound;
  return DosErrorFromErrno(failure);
}
