#include "platform/windows/wide_path.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/dos_errors.h"
#include "platform/windows/argument_text.h"
#include "platform/windows/name_text.h"
#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
constexpr std::size_t kLongPrefixLength = 4;

WidePath working;
bool workingKnown = false;

// The volumes the run has met: the part of a final path that names the
// volume ("\\?\C:", "\\?\UNC\server\share") and its serial number. Wine gives
// no final path longer than MAX_PATH (234), while it gives any file's name on
// its volume; on a volume met the two make the final path. Met are the
// working directory's volume and those of the paths the user gave (the
// directories, the log), learnt from their roots, whose final paths are short.
constexpr std::size_t kVolumePartRoom = MAX_PATH;
constexpr std::size_t kVolumesMet = 8;
struct Volume {
  DWORD serial = 0;
  wchar_t part[kVolumePartRoom] = {};
  std::size_t length = 0;
};
Volume volumes[kVolumesMet];
std::size_t volumeCount = 0;

bool EndsInSeparator(const WidePath& path) {
  return path.length > 0 && path.text[path.length - 1] == L'\\';
}

bool AppendSeparator(WidePath& path) {
  return EndsInSeparator(path) || AppendUnits(path, L"\\", 1);
}

// "C:\x" and "\\server\share\x" as \\?\ paths; a path already in that form
// (or in the device form \\.\) stays as it is.
bool LongFormOf(const wchar_t* full, WidePath& out) {
  out.length = 0;
  if (std::wcsncmp(full, L"\\\\?\\", 4) == 0 || std::wcsncmp(full, L"\\\\.\\", 4) == 0)
    return AppendUnits(out, full, std::wcslen(full));
  if (full[0] == L'\\' && full[1] == L'\\')
    return AppendUnits(out, kLongUncPrefix, std::wcslen(kLongUncPrefix)) &&
           AppendUnits(out, full + 2, std::wcslen(full + 2));
  return AppendUnits(out, kLongPrefix, kLongPrefixLength) &&
         AppendUnits(out, full, std::wcslen(full));
}

// The text's UTF-16 units: those of the argument it lies in, or else its
// bytes through the name table.
bool UnitsOfText(const char* text, WidePath& out) {
  out.length = 0;
  if (const wchar_t* units = ArgumentUtf16(text))
    return AppendUnits(out, units, std::wcslen(units));
  for (const char* p = text; *p != '\0'; ++p) {
    const wchar_t unit = NameUnitOf(static_cast<unsigned char>(*p));
    if (!AppendUnits(out, &unit, 1)) return false;
  }
  return true;
}

// A drive's root keeps its separator ("\\?\C:\"); any other directory loses it.
void DropEndSeparator(WidePath& path) {
  if (path.length > kLongPrefixLength + 3 && EndsInSeparator(path)) --path.length;
  path.text[path.length] = L'\0';
}

// Whether path begins with prefix and then a separator (or prefix ends in one).
bool StartsWithDirectory(const WidePath& path, const WidePath& prefix) {
  if (path.length <= prefix.length || std::wmemcmp(path.text, prefix.text, prefix.length) != 0)
    return false;
  return EndsInSeparator(prefix) || path.text[prefix.length] == L'\\';
}

// Whether a final path names the entry path names: the same directory, as
// exactly as final paths spell it, and the same last component in any letter
// case, since the file system found the entry by a name in another case and
// the final path spells it as the directory holds it.
bool SameEntry(const WidePath& final, const WidePath& path) {
  std::size_t cut = path.length;
  while (cut > 0 && path.text[cut - 1] != L'\\') --cut;
  return final.length == path.length && std::wmemcmp(final.text, path.text, cut) == 0 &&
         CompareStringOrdinal(final.text + cut, static_cast<int>(final.length - cut),
                              path.text + cut, static_cast<int>(path.length - cut),
                              TRUE) == CSTR_EQUAL;
}

bool SerialOf(HANDLE handle, DWORD& serial) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  serial = info.dwVolumeSerialNumber;
  return true;
}

// The open file's path on its volume, from its root ("\\dir\A.TIC").
bool NameOnVolume(HANDLE handle, WidePath& out) {
  static union {
    FILE_NAME_INFO info;
    unsigned char room[sizeof(FILE_NAME_INFO) + kWidePathRoom * sizeof(wchar_t)];
  } name;
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, &name, sizeof name)) return false;
  out.length = 0;
  return AppendUnits(out, name.info.FileName, name.info.FileNameLength / sizeof(wchar_t));
}

const Volume* VolumeOf(DWORD serial) {
  for (std::size_t i = 0; i < volumeCount; ++i)
    if (volumes[i].serial == serial) return &volumes[i];
  return nullptr;
}

// The volume of an open file whose final path is known: that path less the
// file's name on the volume.
void LearnVolume(HANDLE opened, const WidePath& final) {
  static WidePath name;
  DWORD serial = 0;
  if (!SerialOf(opened, serial) || VolumeOf(serial) != nullptr || volumeCount == kVolumesMet ||
      !NameOnVolume(opened, name) || name.length == 0 || name.length >= final.length ||
      final.length - name.length >= kVolumePartRoom ||
      std::wmemcmp(final.text + final.length - name.length, name.text, name.length) != 0)
    return;
  Volume& volume = volumes[volumeCount++];
  volume.serial = serial;
  volume.length = final.length - name.length;
  std::wmemcpy(volume.part, final.text, volume.length);
}

// The volume of a path, from its root's final path, which is short.
void LearnVolumeOfPath(const WidePath& path) {
  static wchar_t root[kWidePathRoom];
  static WidePath rootPath, final;
  if (!GetVolumePathNameW(path.text, root, kWidePathRoom)) return;
  rootPath.length = 0;
  if (!AppendUnits(rootPath, root, std::wcslen(root))) return;
  HANDLE opened = OpenToLookAt(rootPath, FILE_READ_ATTRIBUTES);
  if (opened == INVALID_HANDLE_VALUE) return;
  const DWORD n = GetFinalPathNameByHandleW(opened, final.text, kWidePathRoom,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n != 0 && n < kWidePathRoom) {
    final.length = n;
    LearnVolume(opened, final);
  }
  CloseHandle(opened);
}

void LearnStartDirectory() {
  static wchar_t start[kWidePathRoom];
  const DWORD n = GetCurrentDirectoryW(kWidePathRoom, start);
  if (n == 0 || n >= kWidePathRoom || !LongFormOf(start, working)) working.length = 0;
  DropEndSeparator(working);
  workingKnown = true;
  if (working.length > 0) LearnVolumeOfPath(working);
}

// 0 with the open file's final path in final; 2 when the system gives none
// and the file lies on a volume the run has not met, and so not beneath the
// working directory; else the code of the failure to learn where it lies,
// with the last error set to it.
DosError LocateFinal(HANDLE handle, WidePath& final) {
  const DWORD n = GetFinalPathNameByHandleW(handle, final.text, kWidePathRoom,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n != 0 && n < kWidePathRoom) {
    final.length = n;
    return kDosNoError;
  }
  const DWORD error = n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
  static WidePath name;
  DWORD serial = 0;
  if (volumeCount > 0 && SerialOf(handle, serial)) {
    const Volume* volume = VolumeOf(serial);
    if (volume == nullptr) {
      SetLastError(error);
      return kDosFileNotFound;
    }
    final.length = 0;
    if (NameOnVolume(handle, name) && AppendUnits(final, volume->part, volume->length) &&
        AppendUnits(final, name.text, name.length))
      return kDosNoError;
  }
  SetLastError(error);
  return DosErrorFromWindows(error);
}

}  // namespace

bool AppendUnits(WidePath& path, const wchar_t* units, std::size_t count) {
  if (path.length + count >= kWidePathRoom) return false;
  std::wmemcpy(path.text + path.length, units, count);
  path.length += count;
  path.text[path.length] = L'\0';
  return true;
}

const WidePath& WorkingDirectory() {
  if (!workingKnown) LearnStartDirectory();
  return working;
}

void SetWorkingDirectory(HostHandle directory, const WidePath& path) {
  LearnVolume(Win(directory), path);
  working.length = 0;
  AppendUnits(working, path.text, path.length);
  DropEndSeparator(working);
  workingKnown = true;
}

bool FullPathOf(const char* name, WidePath& out) {
  const WidePath& directory = WorkingDirectory();
  out.length = 0;
  if (directory.length == 0 || !AppendUnits(out, directory.text, directory.length) ||
      !AppendSeparator(out))
    return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const wchar_t unit = *p == '/' ? L'\\' : NameUnitOf(static_cast<unsigned char>(*p));
    if (!AppendUnits(out, &unit, 1)) return false;
  }
  return true;
}

bool UserPathOf(const char* text, WidePath& out) {
  static WidePath given, full;
  if (!UnitsOfText(text, given) || given.length == 0) return false;
  const DWORD n = GetFullPathNameW(given.text, kWidePathRoom, full.text, nullptr);
  if (n == 0 || n >= kWidePathRoom || !LongFormOf(full.text, out)) return false;
  LearnVolumeOfPath(out);
  return true;
}

HANDLE OpenToLookAt(const WidePath& path, DWORD access) {
  return CreateFileW(path.text, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool FinalPathOf(HostHandle handle, WidePath& out) {
  return LocateFinal(Win(handle), out) == kDosNoError;
}

DosError CheckWorkingDirectoryEntry(HostHandle handle, const char* name) {
  static WidePath final, expected;
  if (const DosError failure = LocateFinal(Win(handle), final)) return failure;
  return FullPathOf(name, expected) && SameEntry(final, expected) ? kDosNoError : kDosFileNotFound;
}

DosError CheckBeneathWorkingDirectory(HostHandle handle, const wchar_t** below) {
  static WidePath final;
  if (const DosError failure = LocateFinal(Win(handle), final)) return failure;
  const WidePath& directory = WorkingDirectory();
  if (!StartsWithDirectory(final, directory)) return kDosFileNotFound;
  if (below != nullptr)
    *below = final.text + directory.length + (EndsInSeparator(directory) ? 0 : 1);
  return kDosNoError;
}

bool IsPathItself(HostHandle handle, const WidePath& path) {
  static WidePath parent, final;
  std::size_t cut = path.length;
  while (cut > 0 && path.text[cut - 1] != L'\\') --cut;
  if (cut == 0 || cut == path.length) return false;
  parent.length = 0;
  // A drive's root is opened with its separator ("\\?\C:\"), any other
  // directory without.
  const bool root = cut >= 2 && path.text[cut - 2] == L':';
  if (!AppendUnits(parent, path.text, root ? cut : cut - 1)) return false;
  HANDLE directory = OpenToLookAt(parent, FILE_READ_ATTRIBUTES);
  if (directory == INVALID_HANDLE_VALUE) return false;
  const bool known = FinalPathOf(Host(directory), parent);
  CloseHandle(directory);
  if (!known || !AppendSeparator(parent) ||
      !AppendUnits(parent, path.text + cut, path.length - cut))
    return false;
  return FinalPathOf(handle, final) && SameEntry(final, parent);
}
