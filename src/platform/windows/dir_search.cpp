#include "platform/dir_search.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "platform/log_file.h"
#include "platform/memory.h"
#include "platform/windows/data_names.h"
#include "platform/windows/log_name.h"
#include "platform/windows/name_text.h"
#include "platform/windows/own_names.h"
#include "platform/windows/wide_path.h"
#include "platform/windows/windows_errors.h"
#include "text/dos_pattern.h"

namespace {

// A search in progress: FindFirstFileExW brings the first entry with it.
struct Listing {
  HANDLE find;
  WIN32_FIND_DATAW entry;
  bool entryPending;
};

void End(SearchEntry& entry) {
  auto* listing = static_cast<Listing*>(entry.directory);
  if (listing == nullptr) return;
  FindClose(listing->find);
  HostRelease(listing);
  entry.directory = nullptr;
}

// The run's log, which the listing cannot tell by its index: only an entry of
// the log's name is opened to ask.
bool IsTheLog(const HostLog* log, const WIN32_FIND_DATAW& found, const char* name) {
  static WidePath path;
  if (!IsLogName(log, found.cFileName) || !FullPathOf(name, path)) return false;
  HANDLE opened = OpenToLookAt(path, FILE_READ_ATTRIBUTES);
  if (opened == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool isLog = GetFileInformationByHandle(opened, &info) &&
                     IsLogFile(log, info.dwVolumeSerialNumber,
                               std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
  CloseHandle(opened);
  return isLog;
}

// Every entry is listed ("*") and matched on its long name: Windows would
// match "*.TIC" against the short name too, and so find X.TICKET. A name
// that code page 437 cannot hold, or that Win32 could not open as written,
// is passed over, and so are links, whatever they lead to.
bool Admitted(const HostDirectory& directory, const WIN32_FIND_DATAW& found, const char* pattern,
              SearchEntry& entry) {
  constexpr DWORD kNoFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((found.dwFileAttributes & kNoFile) != 0) return false;
  const std::size_t length = std::wcslen(found.cFileName);
  if (!NameFromUtf16(found.cFileName, length, entry.name, sizeof entry.name)) return false;
  return entry.name[0] != '.' && IsPortableComponent(entry.name, length) &&
         MatchesDosPattern(pattern, entry.name) && !IsTheLog(directory.log, found, entry.name);
}

DosError Advance(HostDirectory& directory, SearchEntry& entry) {
  auto* listing = static_cast<Listing*>(entry.directory);
  if (listing == nullptr) return kDosNoMoreFiles;
  for (;;) {
    if (!listing->entryPending && !FindNextFileW(listing->find, &listing->entry)) {
      const DWORD error = GetLastError();
      End(entry);
      return error == ERROR_NO_MORE_FILES ? kDosNoMoreFiles : DosErrorFromWindows(error);
    }
    listing->entryPending = false;
    if (!Admitted(directory, listing->entry, entry.pattern, entry)) continue;
    entry.nameLength = static_cast<std::uint8_t>(std::strlen(entry.name));
    NoteOwnName(directory, entry.name);
    return kDosNoError;
  }
}

}  // namespace

DosError SearchFirst(HostDirectory& directory, const char* pattern, SearchEntry& entry) {
  End(entry);
  entry = SearchEntry{};
  std::strncpy(entry.pattern, pattern, kSearchNameMax);
  if (DosError failure = HostOpenCurrentDirectory(directory)) return failure;
  static WidePath all;
  if (!FullPathOf("*", all)) return kDosPathNotFound;
  auto* listing = static_cast<Listing*>(HostAllocate(sizeof(Listing)));
  if (listing == nullptr) return kDosOutOfMemory;
  listing->find = FindFirstFileExW(all.text, FindExInfoBasic, &listing->entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing->find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    HostRelease(listing);
    return error == ERROR_FILE_NOT_FOUND ? kDosNoMoreFiles : DosErrorFromWindows(error);
  }
  listing->entryPending = true;
  entry.directory = listing;
  return Advance(directory, entry);
}

DosError SearchNext(HostDirectory& directory, SearchEntry& entry) {
  return Advance(directory, entry);
}
