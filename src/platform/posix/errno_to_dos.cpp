#include "platform/posix/errno_to_dos.h"

#include <errno.h>

#include "platform/dos_errors.h"

namespace {

struct ErrnoMapping {
  int hostErrno;
  DosError dosError;
};

// DOS numbers as INT 21h reports them (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle, 8 out of memory,
// 17 not same device, 32 sharing violation: a file another process holds, as
// one under its write lease is), 101 the run-time library's disk full (a full quota and
// a file grown past the file-size limit are one too, as on Windows); device
// failures are 150 plus the INT 24h device error (0 write-protected, 2 drive
// not ready, 12 general failure).
constexpr ErrnoMapping kErrnoToDos[] = {
    {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},      {ENFILE, 4},
    {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},       {EEXIST, 5},   {ETXTBSY, 5},     {EBUSY, 5},
    {EBADF, 6},   {ENOMEM, 8},  {EXDEV, 17},       {EAGAIN, 32},  {ENOSPC, 101},    {EDQUOT, 101},
    {EFBIG, 101}, {EROFS, 150}, {ENXIO, 152},      {ENODEV, 152}, {ENOMEDIUM, 152}, {EIO, 162},
};

}  // namespace

DosError DosErrorFromErrno(int hostErrno) {
  for (const ErrnoMapping& m : kErrnoToDos) {
    if (m.hostErrno == hostErrno) return m.dosError;
  }
  return kDosGeneralFailure;
}

DosError DosErrorFromPathErrno(int hostErrno) {
  if (hostErrno == ENOENT || hostErrno == ENOTDIR) return kDosPathNotFound;
  return DosErrorFromErrno(hostErrno);
}

DosError DosErrorFromDataErrno(int hostErrno) {
  // ENXIO and ENODEV: a socket, or a device node without its device.
  const bool nowhere = hostErrno == ENOENT || hostErrno == ENOTDIR || hostErrno == EXDEV ||
                       hostErrno == ELOOP || hostErrno == ENAMETOOLONG || hostErrno == ENXIO ||
                       hostErrno == ENODEV;
  return nowhere ? kDosFileNotFound : DosErrorFromErrno(hostErrno);
}

bool IsDiskFullErrno(int hostErrno) {
  return DosErrorFromErrno(hostErrno) == kDosDiskFull;
}
