// The DOS file services on the host. Names are NUL-terminated; handles are
// the host's own (host_handle.h); a call that works in the current directory
// is handed the run's HostDirectory (current_directory.h). Each call returns
// 0 or the DOS error number of its failure (see dos_errors.h), never
// prompts, and restarts a call that a signal interrupted. DOS rules the host
// lacks are kept here:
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
// read-only by its read-only attribute; there is no read lease: the held TIC
// file is shared for everything, so a writer is never refused, and what it
// writes shows in the stamp, by handle and by name; the stamp is the
// volume's serial number, the file's index, its size and its last-write and
// change times; the ACL given on is the DACL, and no owner is given; names
// keep the rules of windows/data_names.h and are opened as \\?\ full paths,
// letter case is the file system's, and the opened handle's final path keeps
// a name inside the directory, where the name alone cannot show a link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/host_handle.h"
#include "text/data_name.h"
#include "text/file_stamp.h"

// What a replacement takes over from the file it replaces.
struct FileAttributes {
  unsigned permissions = 0;  // POSIX: the 0777 bits; set-id and sticky bits are not carried over
  unsigned owner = 0;
  unsigned group = 0;
  unsigned hostAttributes = 0;  // Windows: the file's attribute bits (hidden, archive, ...)
  bool readOnly = false;        // it is never to be replaced
};

// Opens an existing regular file (a TIC file) for reading only; anything
// else, a symbolic link, FIFO, socket or directory put at the name since the
// search listed it, gives 2, as the search passes such names over, and so
// does the run's log (log_file.h). Where the host allows (the file's owner,
// or root), a read lease is taken on it: a file that some process holds open
// for writing at this moment gives 32 and is not opened, and one that a
// process opens for writing meanwhile is let go to it at once
// (posix/lease_break.h) and shows in HostCheckReplaceable. The file's access
// time is left as it is where the host allows, as it is for a data file.
// Only one file opened here is held at a time. attributes receive what a
// replacement of it would take over, as the open found it.
DosError HostOpenRead(HostDirectory& directory, const char* name, HostHandle& handle,
                      FileStamp& stamp, FileAttributes& attributes);

// An open for reading of a data file named by someone else, relative to the
// current directory and never leading out of it. Its "." and ".." parts are
// collapsed by the name's text first, the same on every host
// (text/data_name.h); what is left is resolved beneath the directory
// (beneath.h), and when it does not exist as written, it is looked up as DOS
// would, without regard to letter case (dos_names.h). Only a regular file is
// opened. A name that leads to nothing, out of the directory, to something
// that is not a regular file (a socket too) or to the run's log gives 2; any
// other failure its own DOS number (5 access denied, 4 no descriptor left).
// The file's access time is left as it is where the host allows (the file's
// owner, or root, on POSIX). The host is told that a file larger than its
// read-ahead window will be read once from start to end.
// found receives the name the file was opened by (the one found without
// regard to letter case, where the name as written was not there), for
// looking at it again (HostStampOf). A file that another process holds open
// for writing at this moment gives 32 (seen by a read lease, where the host
// allows one: the file's owner, or root), and is not opened.
DosError HostOpenDataRead(HostDirectory& directory, const char* name, HostHandle& handle,
                          FileStamp& stamp, char (&found)[kDataNameRoom]);

// Calls each(context, entry, length) for every entry of the folder that a
// data name lies in (its folder part, found as HostOpenDataRead finds it:
// beneath the current directory, letter case aside where it is not there as
// written) whose name begins with the first kept bytes of the name's last
// part, ASCII letter case aside. Returns 0, or the DOS number of the failure
// (2 when there is no such folder). On POSIX the folder is listed once for
// the letter-case lookup and the names come from that listing.
using NameVisitor = void (*)(void* context, const char* entry, std::size_t length);
DosError HostListNamesLike(HostDirectory& directory, const char* name, std::size_t kept,
                           NameVisitor each, void* context);

// The stamp of the file a data name leads to now (collapsed as for
// HostOpenDataRead), links followed, without opening it; 2 when there is
// none. For recognising a file already read, never for reading one.
DosError HostStampOf(const char* name, FileStamp& stamp);

// A file the run made, open for writing: its handle, and its identity and
// attributes as it was made.
struct MadeFile {
  HostHandle handle = kNoHandle;
  FileStamp stamp;
  FileAttributes attributes;
  // HostCreateLike: the size of the other file's POSIX access ACL; 0, none.
  std::size_t likeAcl = 0;
};

// Removes whatever stands at the name (a file, a link, a FIFO, a device node)
// and creates a new file there, of the POSIX mode given less the umask
// (Windows makes it private), for writing. When the name cannot be removed
// (a directory, a directory the run may not write) the create fails with the
// code of that failure; a name someone fills again at once is given up on
// (5). Written once over HostCreateNew and HostRemove. The file is one of the
// run's own (own_files.h).
DosError HostCreate(HostDirectory& directory, const char* name, unsigned mode, MadeFile& made);

// As HostCreate, for the file that is to replace the one held as fromHandle,
// whose attributes its open found: made with its permissions at once where
// that shows its text to no one the other file does not show it to (it has
// no ACL, the directory gives a new file none, and a new file gets its owner
// and group), else private (0600). HostGiveAttributes gives it the rest.
DosError HostCreateLike(HostDirectory& directory, const char* name, HostHandle fromHandle,
                        const FileAttributes& from, MadeFile& made);

// Creates a new file at the name, as HostCreate does; kDosFileExists when
// something stands there.
DosError HostCreateNew(HostDirectory& directory, const char* name, unsigned mode, MadeFile& made);

// Reads up to count bytes. A read that brings fewer is continued until at
// least expected bytes (at most count) have come or a read brings none: some
// file systems hand out less than asked before the end of a file. Written
// once over HostReadOnce.
DosError HostRead(HostHandle handle, void* buffer, std::size_t count, std::size_t expected,
                  std::size_t& got);

// One read call of up to count bytes (fewer at the end: 0 there), retried
// when a signal interrupted it.
DosError HostReadOnce(HostHandle handle, void* buffer, std::size_t count, std::size_t& got);

// Tests only: called after every read call with the bytes asked for and read.
using ReadObserver = void (*)(std::size_t asked, std::size_t got);
void SetReadObserverForTests(ReadObserver observer);

DosError HostWrite(HostHandle handle, const void* bytes, std::size_t count, std::size_t& written);

// Flush a file's data to stable storage; diskFull is set when the flush ran out
// of space. Devices that cannot be flushed have nothing to flush.
DosError HostSync(HostHandle handle, bool& diskFull);

DosError HostClose(HostHandle handle);

// The check made just before a file that was read (held open as heldHandle,
// stamped at its open) is replaced: 0 when it is still linked, unchanged,
// its read lease (if one was taken) unbroken and the name still leads to it,
// with its attributes in attributes, readOnly among them (its owner's write
// bit is clear: it holds for every user, root included); 2 when any of that
// no longer holds (it was taken away, written, or another file or a link was
// put at the name); the DOS number of a failure to look at the name.
DosError HostCheckReplaceable(HostHandle heldHandle, const char* name, const FileStamp& atOpen,
                              FileAttributes& attributes);

// Removes the name, whatever its permissions: for the run's own files.
DosError HostRemove(const char* name);

// Makes the open file readable and writable by its owner only.
void HostMakePrivate(HostHandle handle);

// 0 when the name leads to the file made itself (not through a link); 2
// when it leads to another or to none; the DOS number of a failure to look.
DosError HostNameLeadsTo(const char* name, const MadeFile& made);

// Gives the file made what the file held as fromHandle has (attributes as
// its open found them): its POSIX access ACL (or none, removing the one it
// took from the directory's default ACL; on Windows the DACL), and the
// permissions and,
// where the process may, the owner and group (a refused change of owner is no
// failure, as for cp -p). Only what differs from what the file was made with
// is given. On a file system without extended attributes the permissions
// alone are given. Returns 0, or the DOS number of a failure to give the ACL
// or of one to give the permissions that leaves the file granting less than
// the other did (where the mount fixes the mode, as on vfat, it may grant as
// much).
DosError HostGiveAttributes(HostDirectory& directory, MadeFile& made, HostHandle fromHandle,
                            const FileAttributes& attributes);

// Rename that replaces an existing file of the new name in one atomic step.
// oldHandle is the renamed file, open for writing, closed here (kNoHandle
// after); when the rename fails that file is made private again first. 2,
// with nothing renamed, when the rename is made by name and the old name no
// longer leads to the file written: what stands there is left as it is.
// heldNew is the replaced file's handle, held open since it was read: a host
// that cannot replace a file held open lets it go first (heldNew is then
// kNoHandle); elsewhere it stays open.
DosError HostRenameReplacing(const char* oldName, HostHandle& oldHandle, const char* newName,
                             HostHandle& heldNew);
