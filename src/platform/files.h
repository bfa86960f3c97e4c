// The DOS file services on the host. Names are NUL-terminated; handles are the
// host's own (host_handle.h). Each call returns 0 or the DOS error number of its
// failure (see dos_errors.h), never prompts, and restarts a call that a signal
// interrupted. DOS rules the host lacks are kept here:
// - a file is read-only when its owner-write bit is clear, and that holds for
//   every user, root included: it is never replaced;
// - only regular files are opened for reading, and an open never waits (a
//   FIFO or device put in a file's place cannot hang the run);
// - a create never writes into anything that stood at the name before: it
//   removes the name and makes a new file;
// - a write that meets a full disk, a full quota or the file-size limit
//   (ENOSPC, EDQUOT, EFBIG) takes fewer bytes than it was given and reports
//   no error, as DOS does.
// The Windows realisation keeps the same promises its own way: a file is
// read-only by its read-only attribute; the read lease is the held TIC
// file's sharing (for reading and deleting only), so nobody opens it for
// writing meanwhile; the stamp is the volume's serial number, the file's
// index, its size and its last-write and change times; the ACL given on is
// the DACL, and no owner is given; names keep the rules of
// windows/data_names.h and are opened as \\?\ full paths, letter case is the
// file system's, and the opened handle's final path keeps a name inside the
// directory, where the name alone cannot show a link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_handle.h"

// Which file a name led to when it was opened, and the state it was in then:
// the same device and inode with the same size and modification and change
// times is taken to be the same, unchanged file.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0, changedSeconds = 0;
  long modifiedNanoseconds = 0, changedNanoseconds = 0;
  bool leased = false;  // a read lease is held on the descriptor (see HostOpenRead)
};

bool SameFileUnchanged(const FileStamp& a, const FileStamp& b);

// Opens an existing regular file for reading only; anything else, a symbolic
// link included, gives 5. Where the host allows (the file's owner, or root),
// a read lease is taken on it, so that another process's open for writing
// shows in HostCheckReplaceable; a file that some process holds open for
// writing at this moment gives 32 and is not opened. The run's log gives 2
// (log_file.h), and so, on Windows, does a link that only the opened
// handle's final path shows: the search passes both over, where it can see
// them.
std::uint16_t HostOpenRead(const char* name, HostHandle& handle, FileStamp& stamp);

// An open for reading of a data file named by someone else, relative to the
// current directory and never leading out of it (beneath.h); when the name
// as written does not exist, it is looked up as DOS would, without regard to
// letter case (dos_names.h). Only a regular file is opened. A name that
// leads to nothing, out of the directory, to something that is not a
// regular file, or to the run's log gives 2; any other failure its own DOS number (5 access
// denied, 4 no descriptor left). The host is told that a file larger than
// its read-ahead window will be read once from start to end.
std::uint16_t HostOpenDataRead(const char* name, HostHandle& handle, FileStamp& stamp);

// The stamp of the file a name leads to now, links followed, without opening
// it; 2 when there is none. For recognising a file already read, never for
// reading one.
std::uint16_t HostStampOf(const char* name, FileStamp& stamp);

// Removes whatever stands at the name (a file, a link, a FIFO, a device node)
// and creates a new file there, mode 0600 less the umask, for writing. When
// the name cannot be removed (a directory, a directory the run may not write)
// the create fails with the code of that failure.
std::uint16_t HostCreate(const char* name, HostHandle& handle);

// Reads up to count bytes. A read that brings fewer is continued until at
// least expected bytes (at most count) have come or a read brings none: some
// file systems hand out less than asked before the end of a file.
std::uint16_t HostRead(HostHandle handle, void* buffer, std::size_t count, std::size_t expected,
                       std::size_t& got);

// Tests only: called after every read call with the bytes asked for and read.
using ReadObserver = void (*)(std::size_t asked, std::size_t got);
void SetReadObserverForTests(ReadObserver observer);

// To the byte at offset of an open file.
std::uint16_t HostSeek(HostHandle handle, std::uint64_t offset);

std::uint16_t HostWrite(HostHandle handle, const void* bytes, std::size_t count,
                        std::size_t& written);

// Flush a file's data to stable storage; diskFull is set when the flush ran out
// of space. Devices that cannot be flushed have nothing to flush.
std::uint16_t HostSync(HostHandle handle, bool& diskFull);

std::uint16_t HostClose(HostHandle handle);

// What a replacement takes over from the file it replaces.
struct FileAttributes {
  unsigned permissions = 0;  // POSIX: the 0777 bits; set-id and sticky bits are not carried over
  unsigned owner = 0;
  unsigned group = 0;
  unsigned hostAttributes = 0;  // Windows: the file's attribute bits (hidden, archive, ...)
};

// The checks made just before a file that was read (held open as heldHandle,
// stamped at its open) is replaced: 0 when it is still linked, unchanged,
// its read lease (if one was taken) unbroken and the name still leads to it,
// with its attributes in attributes; 2 when any of that no longer holds (it
// was taken away, written, or another file or a link was put at the name);
// 5 when it is read-only (its owner's write bit is clear), which holds for
// every user, root included; the DOS number of a failure to look at the name.
std::uint16_t HostCheckReplaceable(HostHandle heldHandle, const char* name, const FileStamp& atOpen,
                                   FileAttributes& attributes);

// Removes the name, whatever its permissions: for the run's own files.
std::uint16_t HostRemove(const char* name);

// Makes the regular file at the name readable and writable by its owner only
// (a symbolic link there is left alone).
void HostMakePrivate(const char* name);

// Gives the open file handle what the file held as fromHandle has: its POSIX
// access ACL (or none, removing one the new file inherited from the
// directory's default ACL), and the permissions and, where the process may,
// the owner and group (a refused change of owner is no failure, as for
// cp -p). On a file system without extended attributes the permissions alone
// are given. Returns 0, or the DOS number of a failure to give the ACL.
std::uint16_t HostGiveAttributes(HostHandle handle, HostHandle fromHandle,
                                 const FileAttributes& attributes);

// Rename that replaces an existing file of the new name in one atomic step.
// heldNew is the replaced file's handle, held open since it was read: a host
// that cannot replace a file held open lets it go first (heldNew is then
// kNoHandle); elsewhere it stays open.
std::uint16_t HostRenameReplacing(const char* oldName, const char* newName, HostHandle& heldNew);
