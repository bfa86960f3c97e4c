// The DOS file services on the host. Names are NUL-terminated; handles are the
// host's descriptors. Each call returns 0 or the DOS error number of its
// failure (see dos_errors.h), never prompts, and restarts a call that a signal
// interrupted. DOS rules the host lacks are kept here:
// - a file is read-only when its owner-write bit is clear, and that holds for
//   every user, root included: it cannot be erased;
// - only regular files are opened for reading, and an open never waits (a
//   FIFO or device put in a file's place cannot hang the run);
// - a create never writes into anything that stood at the name before: it
//   removes the name and makes a new file;
// - a write that meets a full disk (ENOSPC, EDQUOT) takes fewer bytes than it
//   was given and reports no error, as DOS does;
// - rename never replaces an existing file; replacing is a separate call.
#pragma once

#include <cstddef>
#include <cstdint>

// Which file a name led to when it was opened.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Open an existing regular file for reading only; anything else, a symbolic
// link included, gives 5. size is its size at the open, identity the file.
std::uint16_t HostOpenRead(const char* name, int& handle, std::uint64_t& size,
                           FileIdentity& identity);

// An open for reading of a data file named by someone else: only a regular
// file, reached through symbolic links too; when the name as written does not
// exist, it is looked up as DOS would, without regard to letter case
// (dos_names.h). The host is told that a file larger than its read-ahead
// window will be read once from start to end.
std::uint16_t HostOpenDataRead(const char* name, int& handle, std::uint64_t& size);

// Removes whatever stands at the name (a file, a link, a FIFO, a device node)
// and creates a new file there, mode 0600 less the umask, for writing. When
// the name cannot be removed (a directory, a directory the run may not write)
// the create fails with the code of that failure.
std::uint16_t HostCreate(const char* name, int& handle);

// Reads up to count bytes. A read that brings fewer is continued until at
// least expected bytes (at most count) have come or a read brings none: some
// file systems hand out less than asked before the end of a file.
std::uint16_t HostRead(int handle, void* buffer, std::size_t count, std::size_t expected,
                       std::size_t& got);

// Tests only: called after every read call with the bytes asked for and read.
using ReadObserver = void (*)(std::size_t asked, std::size_t got);
void SetReadObserverForTests(ReadObserver observer);

// Back to the first byte of an open file.
std::uint16_t HostRewind(int handle);

std::uint16_t HostWrite(int handle, const void* bytes, std::size_t count, std::size_t& written);

// Flush a file's data to stable storage; diskFull is set when the flush ran out
// of space. Devices that cannot be flushed have nothing to flush.
std::uint16_t HostSync(int handle, bool& diskFull);

std::uint16_t HostClose(int handle);

// What a replacement takes over from the file it replaces.
struct FileAttributes {
  unsigned permissions = 0;  // the 0777 bits
  unsigned owner = 0;
  unsigned group = 0;
};

// The checks an erase makes: the file exists (else 2) and is no directory and
// not read-only (else 5). When expected is given, a name that no longer leads
// to that file (it was taken away, or another file or a link was put there)
// counts as missing. When the checks pass and attributes is given, it gets the
// file's permissions, owner and group.
std::uint16_t HostEraseCheck(const char* name, FileAttributes* attributes = nullptr,
                             const FileIdentity* expected = nullptr);

// Removes the name, whatever its permissions: for the run's own files.
std::uint16_t HostRemove(const char* name);

// Makes the regular file at the name readable and writable by its owner only
// (a symbolic link there is left alone).
void HostMakePrivate(const char* name);

// Gives an open file the permissions and, where the process may, the owner and
// group; a refused change of owner is no failure (as for cp -p).
void HostGiveAttributes(int handle, const FileAttributes& attributes);

// Rename; fails with 5 when a file of the new name exists (atomic).
std::uint16_t HostRename(const char* oldName, const char* newName);

// Rename that replaces an existing file of the new name in one atomic step.
std::uint16_t HostRenameReplacing(const char* oldName, const char* newName);
