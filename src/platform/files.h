// The DOS file services on the host. Names are NUL-terminated; handles are the
// host's descriptors. Each call returns 0 or the DOS error number of its
// failure (see dos_errors.h), never prompts, and restarts a call that a signal
// interrupted. DOS rules the host lacks are kept here:
// - a file is read-only when its owner-write bit is clear, and that holds for
//   every user, root included: it cannot be emptied by a create or erased;
// - a create never follows a symbolic link at the name;
// - a write that meets a full disk (ENOSPC, EDQUOT) takes fewer bytes than it
//   was given and reports no error, as DOS does;
// - rename never replaces an existing file; replacing is a separate call.
#pragma once

#include <cstddef>
#include <cstdint>

// Open an existing file for reading only.
std::uint16_t HostOpenRead(const char* name, int& handle);

// Open a data file for reading only: it must be a regular file (a directory,
// FIFO, device or socket gives 5), and the open never waits. size is the
// file's size at the open. The host is told that a file larger than its
// read-ahead window will be read once from start to end.
std::uint16_t HostOpenDataRead(const char* name, int& handle, std::uint64_t& size);

// Create a file (mode 0666 less the umask) or empty an existing one, for writing.
std::uint16_t HostCreate(const char* name, int& handle);

std::uint16_t HostRead(int handle, void* buffer, std::size_t count, std::size_t& got);

// Tests only: called after every HostRead with the bytes asked for and read.
using ReadObserver = void (*)(std::size_t asked, std::size_t got);
void SetReadObserverForTests(ReadObserver observer);
std::uint16_t HostWrite(int handle, const void* bytes, std::size_t count, std::size_t& written);

// Flush a file's data to stable storage; diskFull is set when the flush ran out
// of space. Devices that cannot be flushed have nothing to flush.
std::uint16_t HostSync(int handle, bool& diskFull);

std::uint16_t HostClose(int handle);

std::uint16_t HostFileSize(int handle, std::uint64_t& size);
std::uint16_t HostFilePosition(int handle, std::uint64_t& position);

// The checks an erase makes: the file exists (else 2) and is no directory and
// not read-only (else 5).
std::uint16_t HostEraseCheck(const char* name);
std::uint16_t HostErase(const char* name);

// Rename; fails with 5 when a file of the new name exists (atomic).
std::uint16_t HostRename(const char* oldName, const char* newName);

// Rename that replaces an existing file of the new name in one atomic step.
std::uint16_t HostRenameReplacing(const char* oldName, const char* newName);

// Flush the current directory's entries to stable storage; failures are ignored.
void HostSyncCurrentDirectory();
