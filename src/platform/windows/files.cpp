#include "platform/files.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "platform/windows/data_names.h"
#include "platform/windows/file_security.h"
#include "platform/windows/name_text.h"
#include "platform/windows/own_names.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/write_all.h"
#include "text/ascii.h"
#include "text/data_name.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes a replacement takes over; the rest describe the file's kind
// or its storage, not the sysop's choice.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// What the system says of an open file.
struct Facts {
  FileStamp stamp;
  DWORD attributes = 0;
  DWORD links = 0;
  bool deletePending = false;
  bool onDisk = false;  // a file of a file system, not a device, pipe or console
};

void SplitTicks(std::int64_t ticks, std::int64_t& seconds, long& nanoseconds) {
  seconds = ticks / kTicksPerSecond;
  nanoseconds = static_cast<long>(ticks % kTicksPerSecond) * 100;
}

bool FactsOf(HANDLE handle, Facts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
    return false;
  facts.stamp = FileStamp{};
  facts.stamp.device = info.dwVolumeSerialNumber;
  facts.stamp.inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  facts.stamp.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  SplitTicks(basic.LastWriteTime.QuadPart, facts.stamp.modifiedSeconds,
             facts.stamp.modifiedNanoseconds);
  SplitTicks(basic.ChangeTime.QuadPart, facts.stamp.changedSeconds, facts.stamp.changedNanoseconds);
  facts.attributes = info.dwFileAttributes;
  facts.links = info.nNumberOfLinks;
  facts.deletePending = standard.DeletePending != FALSE;
  facts.onDisk = GetFileType(handle) == FILE_TYPE_DISK;
  return true;
}

bool IsPlainFile(const Facts& facts) {
  return facts.onDisk &&
         (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A file reached through its links: any reparse point it still is belongs
// to its storage (deduplication, a cloud placeholder), not to its name.
bool IsFileReached(const Facts& facts) {
  return facts.onDisk && (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE Open(const WidePath& path, DWORD access, DWORD share, DWORD flags,
            DWORD disposition = OPEN_EXISTING, void* security = nullptr) {
  return CreateFileW(path.text, access, share, static_cast<SECURITY_ATTRIBUTES*>(security),
                     disposition, flags, nullptr);
}

// The full path of a data file's name, when Windows may open it as written,
// and the name it opens, its dots taken away.
bool DataPathOf(const char* name, char (&openable)[kDataNameRoom], WidePath& path) {
  return OpenableDataName(name, openable, sizeof openable) && FullPathOf(openable, path);
}

// What stands at a name whose open for reading failed, when it is no file to
// read: a directory (whose open without backup semantics is refused), a
// Unix socket (a reparse point that no file system filter serves), or the
// run's log (which the run holds open for writing, so that an open sharing
// no writing is refused).
bool IsNoFileToRead(const HostLog* log, const WidePath& path) {
  HANDLE entry = Open(path, FILE_READ_ATTRIBUTES, kShareAll,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (entry == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) &&
                     GetFileInformationByHandle(entry, &info);
  CloseHandle(entry);
  const bool socket = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      tag.ReparseTag == IO_REPARSE_TAG_AF_UNIX;
  const bool isLog = IsLogFile(log, info.dwVolumeSerialNumber,
                               std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
  return known && ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || socket || isLog);
}

// ERROR_NO_SUCH_DEVICE of the Windows SDK's winerror.h (mingw-w64's lacks
// it): wine's answer to an open of a Unix socket.
constexpr DWORD kNoSuchDevice = 433;

// The DOS number of a failed open for reading: a name that leads to no file
// to read is not found, as on POSIX.
DosError ReadOpenFailure(const HostLog* log, const WidePath& path) {
  const DWORD error = GetLastError();
  const DosError failure = DosErrorFromWindows(error);
  const bool nowhere =
      failure == kDosFileNotFound || failure == kDosPathNotFound || error == kNoSuchDevice;
  return nowhere || IsNoFileToRead(log, path) ? kDosFileNotFound : failure;
}

// Whether a final path's part below the working directory is an entry of
// its own that is one of the run's own files.
bool IsOwnEntry(const HostDirectory& directory, const wchar_t* below) {
  const std::size_t units = std::wcslen(below);
  char name[kDataNameRoom];
  return std::wmemchr(below, L'\\', units) == nullptr &&
         NameFromUtf16(below, units, name, sizeof name) &&
         IsOwnName(directory, name, std::strlen(name));
}

DosError Closed(HANDLE handle, DosError failure) {
  CloseHandle(handle);
  return failure;
}

// Whether the name leads to the held file, unchanged since it was held.
bool StillAsHeld(const WidePath& path, const Facts& held) {
  HANDLE named = Open(path, FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
  if (named == INVALID_HANDLE_VALUE) return false;
  Facts now;
  const bool same = FactsOf(named, now) && IsPlainFile(now) && !now.deletePending &&
                    SameFileUnchanged(now.stamp, held.stamp);
  CloseHandle(named);
  return same;
}

// Removes whatever stands at the name in the working directory: a file, a
// read-only one too, and a link itself, never its target; a directory stays
// (5). Under wine every call follows a POSIX link, DeleteFileW too, which
// would remove the link's target: a name that the handle's final path shows
// to be such a link, or that leads nowhere, is left where it is (5).
DosError RemoveEntry(const WidePath& path, const char* name) {
  HANDLE entry = Open(path, FILE_READ_ATTRIBUTES, kShareAll,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (entry == INVALID_HANDLE_VALUE) {
    const DosError failure = LastDosError();
    return failure == kDosFileNotFound ? kDosAccessDenied : failure;
  }
  Facts facts;
  if (!FactsOf(entry, facts)) return Closed(entry, LastDosError());
  const DosError place = CheckWorkingDirectoryEntry(Host(entry), name);
  CloseHandle(entry);
  if (place != kDosNoError && place != kDosFileNotFound) return place;
  const bool itself = place == kDosNoError;
  const bool link = (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link && !itself) return kDosAccessDenied;
  if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (!link) return kDosAccessDenied;
    return RemoveDirectoryW(path.text) ? kDosNoError : LastDosError();
  }
  if (DeleteFileW(path.text)) return kDosNoError;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED || (facts.attributes & FILE_ATTRIBUTE_READONLY) == 0)
    return DosErrorFromWindows(error);
  if (!SetFileAttributesW(path.text, facts.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) ||
      !DeleteFileW(path.text))
    return LastDosError();
  return kDosNoError;
}

// Whether the name leads to the held file itself (not through a link), and,
// when unchanged is asked, with the size and times it has: 0, 2 when it
// leads to another or to none, or the failure to look.
DosError NameLeadsTo(const char* name, const Facts& held, bool unchanged = false) {
  static WidePath path;
  if (!FullPathOf(name, path)) return kDosFileNotFound;
  HANDLE named = Open(path, FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
  if (named == INVALID_HANDLE_VALUE) {
    const DosError failure = LastDosError();
    return failure == kDosPathNotFound ? kDosFileNotFound : failure;
  }
  Facts now;
  const bool same = FactsOf(named, now) && IsPlainFile(now) &&
                    now.stamp.device == held.stamp.device && now.stamp.inode == held.stamp.inode &&
                    (!unchanged || SameFileUnchanged(now.stamp, held.stamp));
  CloseHandle(named);
  return same ? kDosNoError : kDosFileNotFound;
}

// Makes the regular file at the name private again, a link there left alone.
void MakePrivateByName(const char* name) {
  static WidePath path;
  if (!FullPathOf(name, path)) return;
  HANDLE opened =
      Open(path, WRITE_DAC | FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
  if (opened == INVALID_HANDLE_VALUE) return;
  Facts facts;
  if (FactsOf(opened, facts) && IsPlainFile(facts) &&
      CheckWorkingDirectoryEntry(Host(opened), name) == kDosNoError)
    MakeFilePrivate(Host(opened));
  CloseHandle(opened);
}

}  // namespace

// A tosser that holds the TIC file open for writing when the run comes to it
// makes it a sharing violation (32), found by an open that shares no writing;
// the handle the run then holds shares everything, so that a writer who
// comes later is never refused, and what it writes shows in the checks
// before the replacement.
DosError HostOpenRead(HostDirectory& directory, const char* name, HostHandle& handle,
                      FileStamp& stamp, FileAttributes& attributes) {
  static WidePath path;
  if (!FullPathOf(name, path)) return kDosFileNotFound;
  constexpr DWORD kFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE probe = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, kFlags);
  if (probe == INVALID_HANDLE_VALUE) return ReadOpenFailure(directory.log, path);
  HANDLE opened = Open(path, GENERIC_READ, kShareAll, kFlags);
  CloseHandle(probe);
  if (opened == INVALID_HANDLE_VALUE) return LastDosError();
  Facts facts;
  if (!FactsOf(opened, facts)) return Closed(opened, LastDosError());
  // A link, a directory or anything else put at the name since the listing
  // is passed over as the search passes it over, and so is a link the
  // listing could not show as one (a POSIX link under wine), and the run's
  // log.
  if (!IsPlainFile(facts)) return Closed(opened, kDosFileNotFound);
  if (IsLogFile(directory.log, facts.stamp.device, facts.stamp.inode))
    return Closed(opened, kDosFileNotFound);
  if (const DosError place = CheckWorkingDirectoryEntry(Host(opened), name))
    return Closed(opened, place);
  stamp = facts.stamp;
  attributes = FileAttributes{};
  attributes.readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  attributes.hostAttributes = facts.attributes;
  handle = Host(opened);
  return kDosNoError;
}

// Shared for reading and deleting only: a payload that another program has
// open for writing cannot be opened (32), and none can open it for writing
// while the run holds it. Letter case is the file system's own, so the name
// found is the name. The final path catches a link that leads out, which the
// name itself cannot show.
DosError HostOpenDataRead(HostDirectory& directory, const char* name, HostHandle& handle,
                          FileStamp& stamp, char (&found)[kDataNameRoom]) {
  static WidePath path;
  if (!DataPathOf(name, found, path)) return kDosFileNotFound;
  HANDLE opened =
      Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
  if (opened == INVALID_HANDLE_VALUE) return ReadOpenFailure(directory.log, path);
  Facts facts;
  if (!FactsOf(opened, facts)) return Closed(opened, LastDosError());
  if (!IsFileReached(facts) || IsLogFile(directory.log, facts.stamp.device, facts.stamp.inode))
    return Closed(opened, kDosFileNotFound);
  const wchar_t* below = nullptr;
  if (const DosError place = CheckBeneathWorkingDirectory(Host(opened), &below))
    return Closed(opened, place);
  if (IsOwnEntry(directory, below)) return Closed(opened, kDosFileNotFound);
  stamp = facts.stamp;
  handle = Host(opened);
  return kDosNoError;
}

// Windows matches "PREFIX*" against short names too, and folds letters its
// own way: each entry's long name is held to the prefix again.
DosError HostListNamesLike(HostDirectory&, const char* name, std::size_t kept, NameVisitor each,
                           void* context) {
  char openable[kDataNameRoom];
  if (!OpenableDataName(name, openable, sizeof openable)) return kDosFileNotFound;
  const char* slash = std::strrchr(openable, '/');
  const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - openable) + 1;
  char pattern[kDataNameRoom + 1];
  std::memcpy(pattern, openable, folder + kept);
  pattern[folder + kept] = '*';
  pattern[folder + kept + 1] = '\0';
  static WidePath path;
  if (!FullPathOf(pattern, path)) return kDosFileNotFound;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(path.text, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kDosNoError : DosErrorFromWindows(error);
  }
  do {
    char entry[kDataNameRoom];
    const std::size_t units = std::wcslen(found.cFileName);
    if (!NameFromUtf16(found.cFileName, units, entry, sizeof entry)) continue;
    const std::size_t length = std::strlen(entry);
    bool alike = length >= kept && IsPortableComponent(entry, length);
    for (std::size_t i = 0; alike && i < kept; ++i)
      alike = UpperCaseChar(static_cast<unsigned char>(entry[i])) ==
              UpperCaseChar(static_cast<unsigned char>(openable[folder + i]));
    if (alike) each(context, entry, length);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return kDosNoError;
}

DosError HostStampOf(const char* name, FileStamp& stamp) {
  static WidePath path;
  char openable[kDataNameRoom];
  if (!DataPathOf(name, openable, path)) return kDosFileNotFound;
  HANDLE opened = Open(path, FILE_READ_ATTRIBUTES, kShareAll, 0);
  if (opened == INVALID_HANDLE_VALUE) return LastDosError();
  Facts facts;
  const DosError failure = FactsOf(opened, facts) ? kDosNoError : LastDosError();
  CloseHandle(opened);
  if (failure == kDosNoError) stamp = facts.stamp;
  return failure;
}

// Made private and shared with nobody until it is closed; the mode is
// POSIX's alone.
DosError HostCreateNew(HostDirectory&, const char* name, unsigned, MadeFile& made) {
  static WidePath path;
  if (!FullPathOf(name, path)) return kDosFileNotFound;
  // DELETE, for the rename through this handle.
  HANDLE created = Open(path, GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0,
                        FILE_ATTRIBUTE_NORMAL, CREATE_NEW, PrivateFileSecurity());
  if (created != INVALID_HANDLE_VALUE) {
    Facts facts;
    if (!FactsOf(created, facts)) {
      const DosError failure = LastDosError();
      CloseHandle(created);
      return failure;
    }
    made.handle = Host(created);
    made.stamp = facts.stamp;
    made.attributes = FileAttributes{};
    made.attributes.hostAttributes = facts.attributes;
    return kDosNoError;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return kDosFileExists;
  return DosErrorFromWindows(error);
}

DosError HostReadOnce(HostHandle hostHandle, void* buffer, std::size_t count, std::size_t& got) {
  const std::size_t ask = count < kTransferMax ? count : kTransferMax;
  DWORD n = 0;
  const BOOL read = ReadFile(Win(hostHandle), buffer, static_cast<DWORD>(ask), &n, nullptr);
  got = n;
  if (!read && GetLastError() != ERROR_HANDLE_EOF) return LastDosError();
  return kDosNoError;
}

DosError HostWrite(HostHandle hostHandle, const void* bytes, std::size_t count,
                   std::size_t& written) {
  const std::uint32_t error = WriteAll(hostHandle, bytes, count, written);
  if (error == 0) return kDosNoError;
  // A full disk ends the write short, as it does on DOS.
  const DosError failure = DosErrorFromWindows(error);
  return failure == kDosDiskFull ? kDosNoError : failure;
}

DosError HostSync(HostHandle hostHandle, bool& diskFull) {
  diskFull = false;
  if (FlushFileBuffers(Win(hostHandle))) return kDosNoError;
  const DWORD error = GetLastError();
  // What cannot be flushed (a device) has nothing to flush.
  if (error == ERROR_INVALID_FUNCTION) return kDosNoError;
  if (DosErrorFromWindows(error) == kDosDiskFull) {
    diskFull = true;
    return kDosNoError;
  }
  return DosErrorFromWindows(error);
}

DosError HostClose(HostHandle hostHandle) {
  return CloseHandle(Win(hostHandle)) ? kDosNoError : LastDosError();
}

// There is no lease: a writer may have opened the file since the run did, and
// what it wrote shows in its size and times, asked of the held handle and of
// the name (whose answer need not wait for the writer's handle to close). What
// is left unseen is a writer that holds the file open and has written
// nothing yet, and the moment between these checks and the move (see
// HostRenameReplacing).
DosError HostCheckReplaceable(HostHandle heldHandle, const char* name, const FileStamp& atOpen,
                              FileAttributes& attributes) {
  Facts held;
  if (!FactsOf(Win(heldHandle), held) || held.links == 0 || held.deletePending ||
      !SameFileUnchanged(held.stamp, atOpen))
    return kDosFileNotFound;
  if (const DosError place = NameLeadsTo(name, held, true)) return place;
  // Decided here, from the held file: MoveFileExW would replace it.
  attributes.readOnly = (held.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  attributes.hostAttributes = held.attributes;
  return kDosNoError;
}

DosError HostRemove(const char* name) {
  static WidePath path;
  if (!FullPathOf(name, path)) return kDosFileNotFound;
  if (GetFileAttributesW(path.text) == INVALID_FILE_ATTRIBUTES) return LastDosError();
  return RemoveEntry(path, name);
}

void HostMakePrivate(HostHandle handle) {
  MakeFilePrivate(handle);
}

DosError HostNameLeadsTo(const char* name, const MadeFile& made) {
  Facts held;
  held.stamp = made.stamp;
  return NameLeadsTo(name, held);
}

// The DACL and then the attributes, so that a file made hidden is hidden
// with the access it will keep. No owner is given: the new file's owner is
// the run's account, as it is of any file the account makes.
DosError HostGiveAttributes(HostDirectory&, MadeFile& made, HostHandle fromHandle,
                            const FileAttributes& attributes) {
  const HostHandle handle = made.handle;
  if (const DosError failure = GiveFileSecurity(handle, fromHandle)) return failure;
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes = attributes.hostAttributes & kCarriedAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(Win(handle), FileBasicInfo, &basic, sizeof basic))
    return LastDosError();
  return kDosNoError;
}

namespace {

// The errors of a rename that another program's handle on the TIC file
// refuses for the moment: a scanner, an indexer or a tosser reading it.
bool HeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The errors of a file system or a system that has no rename by handle.
bool RenameByHandleRefused(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_NAME ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames the open file to the full path in \\?\ form, replacing what stands
// there: 0 or the system's error. Windows takes the name in the system's own
// form (\??\), wine in the program's; each is tried.
DWORD RenameByHandle(HANDLE file, const WidePath& to) {
  alignas(FILE_RENAME_INFO) static unsigned char
      room[sizeof(FILE_RENAME_INFO) + kWidePathRoom * sizeof(wchar_t)];
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(room);
  DWORD error = ERROR_INVALID_PARAMETER;
  for (const bool native : {true, false}) {
    *info = FILE_RENAME_INFO{};
    info->ReplaceIfExists = TRUE;
    std::wmemcpy(info->FileName, to.text, to.length + 1);
    if (native) info->FileName[1] = L'?';  // the system's form of the same path
    info->FileNameLength = static_cast<DWORD>(to.length * sizeof(wchar_t));
    const DWORD size = static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + to.length * sizeof(wchar_t));
    if (SetFileInformationByHandle(file, FileRenameInfo, info, size)) return 0;
    error = GetLastError();
    if (!RenameByHandleRefused(error) && error != ERROR_PATH_NOT_FOUND) return error;
  }
  return RenameByHandleRefused(error) || error == ERROR_PATH_NOT_FOUND ? ERROR_NOT_SUPPORTED
                                                                       : error;
}

}  // namespace

// A file held open cannot be replaced (the rename fails with 5, also under
// wine), and the rename that can (POSIX semantics) is refused under wine
// (87): the held TIC file is let go first. That leaves a moment between this
// close and the rename in which another process may open or write the TIC
// file unseen; the rename then either fails (the file is open) or replaces
// what was written meanwhile.
//
// NORKEL.TM! is renamed through its own handle, which it holds shared with
// nobody from its creation on, so no other file can come to stand at its
// name and be renamed in its place. Where a file system refuses a rename by
// handle, the handle is let go and the rename is made by name, each try only
// while the name still leads to the file written (its index).
//
// A scanner, an indexer or a tosser reading the TIC file holds it open for a
// moment, and the rename fails while it does (32, or 5 when the reader
// shares deleting): it is tried again for up to a second, each time only
// while the TIC file's name still leads to the file as it was held. A file
// changed meanwhile is not replaced, and neither is one still held when the
// second is over: the rename's refusal stands.
DosError HostRenameReplacing(const char* oldName, HostHandle& oldHandle, const char* newName,
                             HostHandle& heldNew) {
  constexpr int kTries = 20;
  constexpr DWORD kPause = 50;  // milliseconds
  Facts written, held;
  const bool knownWritten = FactsOf(Win(oldHandle), written);
  const bool known = heldNew != kNoHandle && FactsOf(Win(heldNew), held);
  if (heldNew != kNoHandle) CloseHandle(Win(heldNew));
  heldNew = kNoHandle;
  static WidePath from, to;
  if (!FullPathOf(oldName, from) || !FullPathOf(newName, to)) return kDosFileNotFound;
  bool byName = false;
  for (int tries = 1;; ++tries) {
    DWORD error = 0;
    if (!byName) {
      error = RenameByHandle(Win(oldHandle), to);
      if (error == ERROR_NOT_SUPPORTED) {
        byName = true;
        CloseHandle(Win(oldHandle));
        oldHandle = kNoHandle;
      }
    }
    if (byName) {
      // What stands at the name now is not the file written: it stays.
      if (!knownWritten || NameLeadsTo(oldName, written, true) != kDosNoError)
        return kDosFileNotFound;
      error = MoveFileExW(from.text, to.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                  ? 0
                  : GetLastError();
    }
    if (error == 0) {
      if (oldHandle != kNoHandle) CloseHandle(Win(oldHandle));
      oldHandle = kNoHandle;
      return kDosNoError;
    }
    bool again = HeldByAnother(error) && known && tries < kTries;
    if (again) {
      Sleep(kPause);
      again = StillAsHeld(to, held);
    }
    if (!again) {
      if (oldHandle != kNoHandle) {
        MakeFilePrivate(oldHandle);
        CloseHandle(Win(oldHandle));
        oldHandle = kNoHandle;
      } else {
        MakePrivateByName(oldName);
      }
      return DosErrorFromWindows(error);
    }
  }
}
