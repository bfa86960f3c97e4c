#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/dos_errors.h"
#include "platform/handler_reach.h"
#include "platform/host_conventions.h"
#include "platform/log_file.h"
#include "platform/posix/beneath.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/directory_handle.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/errno_to_dos.h"
#include "platform/posix/lease_break.h"
#include "platform/posix/own_files.h"
#include "platform/posix/retried_calls.h"
#include "text/data_name.h"

namespace {

// The extended attribute that holds a file's POSIX access ACL. Its value is
// handed on as the kernel gives it; no ACL library is needed for a copy.
constexpr char kAccessAcl[] = "system.posix_acl_access";
// The largest value an extended attribute may have (XATTR_SIZE_MAX).
constexpr std::size_t kAclRoom = 65536;
// The directory's default ACL, which every file made in it takes.
constexpr char kDefaultAcl[] = "system.posix_acl_default";

DosError LastError() {
  return DosErrorFromErrno(errno);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedSeconds = st.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
  stamp.changedSeconds = st.st_ctim.tv_sec;
  stamp.changedNanoseconds = st.st_ctim.tv_nsec;
  return stamp;
}

FileAttributes AttributesOf(const struct stat& st) {
  FileAttributes attributes;
  attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
  attributes.permissions = st.st_mode & 0777;
  attributes.owner = st.st_uid;
  attributes.group = st.st_gid;
  return attributes;
}

// The stamp of a file just opened for reading; one that is no regular file
// (a FIFO, a directory, a device), and the run's log, reached by whatever
// name, are not found, and are closed, as on any failure.
DosError StampOfRegular(const HostDirectory& directory, int fd, FileStamp& stamp,
                        FileAttributes* attributes = nullptr) {
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (known && S_ISREG(st.st_mode) && !IsLogFile(directory.log, st.st_dev, st.st_ino)) {
    stamp = StampOf(st);
    if (attributes != nullptr) *attributes = AttributesOf(st);
    return kDosNoError;
  }
  const DosError failure = known ? kDosFileNotFound : LastError();
  close(fd);
  return failure;
}

bool NoExtendedAttributes(int error) {
  return error == ENOTSUP || error == ENOSYS;
}

// What a file made in the directory is given (DirectoryFacts), asked once.
const DirectoryFacts& NewFilesHere(HostDirectory& directory) {
  DirectoryFacts& facts = directory.facts;
  if (facts.newFilesKnown) return facts;
  facts.newFilesKnown = true;
  DosError failure = kDosNoError;
  const int fd = HostDirectoryDescriptor(directory, failure);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return facts;
  facts.newFilesOwner = geteuid();
  facts.newFilesGroup = (st.st_mode & S_ISGID) != 0 ? st.st_gid : getegid();
  facts.newFilesAcl = !(fgetxattr(fd, kDefaultAcl, nullptr, 0) < 0 &&
                        (errno == ENODATA || NoExtendedAttributes(errno)));
  return facts;
}

// An open with O_NOATIME, so that a check or a rerun leaves the access times
// of the files it reads as they were; the kernel allows it to the file's
// owner and to root alone (EPERM), and the open is then made without it.
// open(flags) gives 0 or the errno of its failure.
template <typename Open>
int OpenLeavingAccessTime(int flags, Open open) {
  const int error = open(flags | O_NOATIME);
  return error == EPERM ? open(flags) : error;
}

int OpenDataBeneath(const char* name, int& fd) {
  return OpenLeavingAccessTime(O_RDONLY | O_NOCTTY | O_NONBLOCK, [name, &fd](int flags) {
    return OpenBeneath(AT_FDCWD, name, flags, fd);
  });
}

// The TIC file's descriptor that holds the read lease is -1 while none does:
// the run holds one TIC file at a time. breakSignalled tells HostOpenRead
// that a SIGIO came while it took the lease; leaseGivenUp that the handler
// gave the lease up for a writer, which is all the check before the
// replacement need ask of the lease.
HandlerReach& reach = handlerReach;

}  // namespace

void GiveUpBrokenLease() {
  const int savedErrno = errno;
  reach.breakSignalled = 1;
  const int fd = reach.leasedDescriptor;
  // A lease being broken reads as the type it is broken to; a SIGIO for
  // anything else finds the lease whole and leaves it.
  if (fd >= 0 && fcntl(fd, F_GETLEASE) != F_RDLCK) {
    reach.leaseGivenUp = 1;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  errno = savedErrno;
}

DosError HostOpenRead(HostDirectory& directory, const char* name, HostHandle& handle,
                      FileStamp& stamp, FileAttributes& attributes) {
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int fd = -1;
  const int error = OpenLeavingAccessTime(kFlags, [name, &fd](int flags) {
    fd = OpenAtRetrying(AT_FDCWD, name, flags);
    return fd < 0 ? errno : 0;
  });
  // A link (ELOOP) or a socket (ENXIO) put at the name since the listing is
  // no TIC file, as a FIFO or a directory is not (below).
  if (error != 0) return DosErrorFromDataErrno(error);
  // The lease comes before the stamp, so that every write after the stamp
  // breaks it. EACCES (not the owner), EINVAL and ENOSYS (no leases here, as
  // on NFS) leave the stamp's checks alone to find a change.
  reach.breakSignalled = 0;
  reach.leaseGivenUp = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool leased = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (!leased && errno == EAGAIN) {
    close(fd);
    return kDosSharingViolation;
  }
  if (const DosError failure = StampOfRegular(directory, fd, stamp, &attributes)) return failure;
  stamp.leased = leased;
  handle = fd;
  if (leased) {
    reach.leasedDescriptor = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A break signalled before the handler knew the descriptor.
    if (reach.breakSignalled) GiveUpBrokenLease();
  }
  return kDosNoError;
}

DosError HostOpenDataRead(HostDirectory& directory, const char* name, HostHandle& handle,
                          FileStamp& stamp, char (&found)[kDataNameRoom]) {
  if (!CollapseDataName(name, HostIsPathSeparator, found, sizeof found)) return kDosFileNotFound;
  int fd = -1;
  int error = OpenDataBeneath(found, fd);
  if (error == ENOENT) {
    char collapsed[kDataNameRoom];
    std::memcpy(collapsed, found, sizeof collapsed);
    DosError lookup = ResolveDosName(directory, collapsed, found, sizeof found);
    if (lookup) return lookup;
    error = OpenDataBeneath(found, fd);
  }
  if (error != 0) return DosErrorFromDataErrno(error);
  if (const DosError failure = StampOfRegular(directory, fd, stamp)) return failure;
  if (IsOwnFile(directory, stamp.device, stamp.inode)) {
    close(fd);
    return kDosFileNotFound;
  }
  // A read lease cannot be had on a file open for writing: a payload its
  // receiver is still writing. One that is had is given up at once, so that
  // no writer waits for the run.
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN) {
    close(fd);
    return kDosSharingViolation;
  }
  handle = fd;
  // Below the kernel's own read-ahead window the advice changes nothing but
  // costs a call per file.
  constexpr std::uint64_t kReadAheadWindow = 256 * 1024;
  if (stamp.size > kReadAheadWindow) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return kDosNoError;
}

DosError HostListNamesLike(HostDirectory& directory, const char* name, std::size_t kept,
                           NameVisitor each, void* context) {
  char collapsed[kDataNameRoom];
  if (!CollapseDataName(name, HostIsPathSeparator, collapsed, sizeof collapsed))
    return kDosFileNotFound;
  char* slash = std::strrchr(collapsed, '/');
  const char* last = slash == nullptr ? collapsed : slash + 1;
  if (slash != nullptr) *slash = '\0';
  return ListDosNamesLike(directory, slash == nullptr ? "" : collapsed, last, kept, each, context);
}

DosError HostStampOf(const char* name, FileStamp& stamp) {
  char collapsed[kDataNameRoom];
  if (!CollapseDataName(name, HostIsPathSeparator, collapsed, sizeof collapsed))
    return kDosFileNotFound;
  struct stat st;
  if (stat(collapsed, &st) != 0) return LastError();
  stamp = StampOf(st);
  return kDosNoError;
}

DosError HostCreateNew(HostDirectory& directory, const char* name, unsigned mode, MadeFile& made) {
  int fd = OpenAtRetrying(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                          static_cast<mode_t>(mode));
  if (fd < 0) return errno == EEXIST ? kDosFileExists : LastError();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const DosError failure = LastError();
    close(fd);
    (void)HostRemove(name);
    return failure;
  }
  NoteOwnFile(directory, st.st_dev, st.st_ino);
  made.handle = fd;
  made.stamp = StampOf(st);
  made.attributes = AttributesOf(st);
  return kDosNoError;
}

DosError HostReadOnce(HostHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  const ssize_t n = ReadRetrying(Fd(handle), buffer, count);
  got = n < 0 ? 0 : static_cast<std::size_t>(n);
  return n < 0 ? LastError() : kDosNoError;
}

DosError HostWrite(HostHandle hostHandle, const void* bytes, std::size_t count,
                   std::size_t& written) {
  const int handle = Fd(hostHandle);
  int error = WriteAll(handle, bytes, count, written);
  // A full disk, a full quota and a file-size limit (with SIGXFSZ ignored)
  // all end the write short, as a full disk does on DOS.
  if (error == 0 || IsDiskFullErrno(error)) return kDosNoError;
  return DosErrorFromErrno(error);
}

DosError HostSync(HostHandle hostHandle, bool& diskFull) {
  const int handle = Fd(hostHandle);
  const int error = FlushRetrying(handle);
  diskFull = IsDiskFullErrno(error);
  return error == 0 || diskFull ? kDosNoError : DosErrorFromErrno(error);
}

DosError HostClose(HostHandle hostHandle) {
  const int handle = Fd(hostHandle);
  // Forgotten first: the handler must never act on a number reused.
  if (handle == reach.leasedDescriptor) reach.leasedDescriptor = -1;
  // After an interrupted close the descriptor is gone on Linux: no retry.
  if (close(handle) != 0 && errno != EINTR) return LastError();
  return kDosNoError;
}

// What is left unseen: a writer that held no descriptor during the run and
// rewrote the file to the same size within one tick of the file system's
// clock, and whatever happens between these checks and the rename that
// follows them.
DosError HostCheckReplaceable(HostHandle hostHeldHandle, const char* name, const FileStamp& atOpen,
                              FileAttributes& attributes) {
  const int heldHandle = Fd(hostHeldHandle);
  struct stat held;
  if (fstat(heldHandle, &held) != 0 || held.st_nlink == 0) return kDosFileNotFound;
  FileStamp now = StampOf(held);
  if (!SameFileUnchanged(now, atOpen)) return kDosFileNotFound;
  // Another process is opening the file for writing: its lease was given up
  // for it, at once (lease_break.h).
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (atOpen.leased && reach.leaseGivenUp) return kDosFileNotFound;
  // statx, a call of its own kind, so that strace can slow this check alone.
  struct statx named;
  if (statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &named) != 0)
    return errno == ENOENT ? kDosFileNotFound : LastError();
  if (!S_ISREG(named.stx_mode) || named.stx_ino != held.st_ino ||
      makedev(named.stx_dev_major, named.stx_dev_minor) != held.st_dev)
    return kDosFileNotFound;
  attributes = AttributesOf(held);
  return kDosNoError;
}

DosError HostRemove(const char* name) {
  if (unlink(name) != 0) return LastError();
  return kDosNoError;
}

void HostMakePrivate(HostHandle handle) {
  fchmod(Fd(handle), 0600);
}

DosError HostNameLeadsTo(const char* name, const MadeFile& made) {
  struct stat named;
  if (fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kDosFileNotFound : LastError();
  return named.st_dev == made.stamp.device && named.st_ino == made.stamp.inode ? kDosNoError
                                                                               : kDosFileNotFound;
}

DosError HostCreateLike(HostDirectory& directory, const char* name, HostHandle fromHandle,
                        const FileAttributes& from, MadeFile& made) {
  // Its size alone: a read asks the kernel for a buffer of the size offered.
  const ssize_t acl = fgetxattr(Fd(fromHandle), kAccessAcl, nullptr, 0);
  if (acl < 0 && errno != ENODATA && !NoExtendedAttributes(errno)) return LastError();
  const DirectoryFacts& here = NewFilesHere(directory);
  const bool alike = acl < 0 && !here.newFilesAcl && from.owner == here.newFilesOwner &&
                     from.group == here.newFilesGroup;
  const DosError failure = HostCreate(directory, name, alike ? from.permissions : 0600, made);
  made.likeAcl = acl > 0 ? static_cast<std::size_t>(acl) : 0;
  return failure;
}

DosError HostGiveAttributes(HostDirectory& directory, MadeFile& made, HostHandle fromHandle,
                            const FileAttributes& attributes) {
  const int handle = Fd(made.handle);
  const FileAttributes& has = made.attributes;
  if (has.owner != attributes.owner || has.group != attributes.group) {
    // An ordinary user may still hand the file to one of its own groups.
    int rc = fchown(handle, attributes.owner, attributes.group);
    if (rc != 0 && has.group != attributes.group)
      rc = fchown(handle, static_cast<uid_t>(-1), attributes.group);
    (void)rc;
  }
  if (made.likeAcl > 0) {
    static unsigned char acl[kAclRoom];
    const ssize_t size = fgetxattr(Fd(fromHandle), kAccessAcl, acl, made.likeAcl);
    if (size < 0 || fsetxattr(handle, kAccessAcl, acl, static_cast<std::size_t>(size), 0) != 0) {
      if (!NoExtendedAttributes(errno)) return LastError();
    }
  } else if (NewFilesHere(directory).newFilesAcl) {
    // An ACL the new file took from the directory's default ACL would give
    // access that the file it replaces did not.
    if (fremovexattr(handle, kAccessAcl) != 0 && errno != ENODATA && !NoExtendedAttributes(errno))
      return LastError();
  } else if (has.permissions == attributes.permissions) {
    return kDosNoError;
  }
  // After the ACL, whose mask the group bits are: the same bits keep it.
  if (fchmod(handle, attributes.permissions) == 0) return kDosNoError;
  // Where the mode is the mount's (vfat, CIFS) the file may have what the
  // TIC file had anyway; one that grants less would take access away.
  const DosError failure = LastError();
  struct stat st;
  if (fstat(handle, &st) != 0) return failure;
  return (attributes.permissions & ~st.st_mode & 0777) != 0 ? failure : kDosNoError;
}

DosError HostRenameReplacing(const char* oldName, HostHandle& oldHandle, const char* newName,
                             HostHandle&) {
  const DosError failure = rename(oldName, newName) == 0 ? kDosNoError : LastError();
  if (failure) HostMakePrivate(oldHandle);
  (void)HostClose(oldHandle);
  oldHandle = kNoHandle;
  return failure;
}
