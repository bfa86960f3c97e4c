// What the end-to-end suite needs from inside wine beside norkel.exe:
//
//   wine_helper.exe hold FILE
//     opens FILE for writing, shared for reading only, as a tosser writing a
//     TIC file holds it; writes "held" and a line end to standard output and
//     keeps it until standard input ends.
//   wine_helper.exe read FILE
//     the same with FILE open for reading, shared for everything, as a
//     scanner or an indexer holds a file it looks at.
//   wine_helper.exe lock DIRECTORY
//     the same with the directory's lock, taken as a run takes it.
//   wine_helper.exe deny DIRECTORY
//     the same with the directory opened for adding files, denying others
//     the same, as a process may hold it that would make renames there fail.
//   wine_helper.exe write FILE TEXT
//     opens FILE for writing as hold does, puts TEXT (as UTF-8) in place of
//     what it held, and closes it; fails when it cannot be opened.
//   wine_helper.exe dacl FILE [SDDL ATTRIBUTES]
//     writes FILE's DACL in SDDL, a space and its attributes in hexadecimal;
//     or, given them, puts that DACL (and its protection from inheritance)
//     and those attributes on FILE.
//   wine_helper.exe message NUMBER
//     writes the system's text for the Windows error NUMBER (FormatMessage's,
//     without its line end) as UTF-8.
//   wine_helper.exe screen REPORT PROGRAM [ARGUMENT]...
//     runs PROGRAM with its standard error on the console (the helper itself
//     must be started on a terminal, which is when wine makes a console),
//     then writes to the file REPORT the program's exit status and every row
//     of the screen down to the cursor: the characters as UTF-8, a tab, and
//     the attribute of each cell as two hexadecimal digits.
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows/directory_mutex.h"

namespace {

int Hold(HANDLE held) {
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open (%lu)\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char byte;
  DWORD n;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr) && n > 0) {
  }
  CloseHandle(held);
  return 0;
}

int HoldLock(const wchar_t* path) {
  HANDLE directory = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE mutex = directory == INVALID_HANDLE_VALUE ? nullptr : OpenDirectoryMutex(directory);
  if (mutex == nullptr || WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "cannot lock (%lu)\n", GetLastError());
    return 1;
  }
  return Hold(directory);
}

int ShowDacl(const wchar_t* path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  wchar_t* sddl = nullptr;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
    std::fprintf(stderr, "dacl: cannot read (%lu)\n", GetLastError());
    return 1;
  }
  std::printf("%ls %lx\n", sddl, GetFileAttributesW(path));
  LocalFree(sddl);
  LocalFree(descriptor);
  return 0;
}

int SetDacl(const wchar_t* path, const wchar_t* sddl, const wchar_t* attributes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    std::fprintf(stderr, "dacl: not SDDL (%lu)\n", GetLastError());
    return 1;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION info =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT, info,
                                            nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS ||
      !SetFileAttributesW(path, static_cast<DWORD>(std::wcstoul(attributes, nullptr, 16)))) {
    std::fprintf(stderr, "dacl: cannot set (%lu)\n", error != 0 ? error : GetLastError());
    return 1;
  }
  return 0;
}

std::wstring Quoted(const wchar_t* word) {
  std::wstring quoted = L"\"";
  for (const wchar_t* p = word; *p != 0; ++p) {
    if (*p == L'"') quoted += L'\\';
    quoted += *p;
  }
  return quoted + L"\"";
}

std::string Utf8(const wchar_t* units, int count) {
  std::string text(static_cast<std::size_t>(count) * 3, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, units, count, text.data(), static_cast<int>(text.size()),
                              nullptr, nullptr);
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

int WriteText(const wchar_t* path, const wchar_t* text) {
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "write: cannot open (%lu)\n", GetLastError());
    return 1;
  }
  const std::string bytes = Utf8(text, static_cast<int>(std::wcslen(text)));
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return wrote && written == bytes.size() ? 0 : 1;
}

int Message(const wchar_t* number) {
  wchar_t text[512];
  DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(std::wcstoul(number, nullptr, 10)), 0, text, 512, nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  if (n == 0) {
    std::fprintf(stderr, "message: none (%lu)\n", GetLastError());
    return 1;
  }
  std::printf("%s\n", Utf8(text, static_cast<int>(n)).c_str());
  return 0;
}

int Screen(const wchar_t* report, int argc, wchar_t** argv) {
  std::wstring command;
  for (int i = 0; i < argc; ++i) command += (i > 0 ? L" " : L"") + Quoted(argv[i]);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE none =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE || none == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "screen: no console (%lu)\n", GetLastError());
    return 1;
  }
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = none;
  start.hStdOutput = none;
  start.hStdError = console;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &process)) {
    std::fprintf(stderr, "screen: cannot start (%lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  GetConsoleScreenBufferInfo(console, &info);
  FILE* out = _wfopen(report, L"wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lu\n", status);
  const SHORT width = info.dwSize.X;
  std::wstring units(static_cast<std::size_t>(width), L' ');
  std::basic_string<WORD> attributes(static_cast<std::size_t>(width), 0);
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD n = 0, m = 0;
    ReadConsoleOutputCharacterW(console, units.data(), static_cast<DWORD>(width), COORD{0, y}, &n);
    ReadConsoleOutputAttribute(console, attributes.data(), static_cast<DWORD>(width), COORD{0, y},
                               &m);
    std::fprintf(out, "%s\t", Utf8(units.data(), static_cast<int>(n)).c_str());
    for (DWORD i = 0; i < m; ++i) std::fprintf(out, "%02X", attributes[i] & 0xFF);
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"hold")
    return Hold(
        CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (argc == 4 && std::wstring(argv[1]) == L"write") return WriteText(argv[2], argv[3]);
  if (argc == 3 && std::wstring(argv[1]) == L"read")
    return Hold(CreateFileW(argv[2], GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  if (argc == 3 && std::wstring(argv[1]) == L"lock") return HoldLock(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"deny")
    return Hold(CreateFileW(argv[2], FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (argc == 4 && std::wstring(argv[1]) == L"move") {
    // Prints the error of a move over what stands at the new name, 0 for none.
    const DWORD error =
        MoveFileExW(argv[2], argv[3], MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
    std::printf("%lu\n", static_cast<unsigned long>(error));
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"dacl") return ShowDacl(argv[2]);
  if (argc == 5 && std::wstring(argv[1]) == L"dacl") return SetDacl(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::wstring(argv[1]) == L"message") return Message(argv[2]);
  if (argc >= 4 && std::wstring(argv[1]) == L"screen") return Screen(argv[2], argc - 3, argv + 3);
  std::fprintf(stderr,
               "usage: wine_helper.exe hold FILE | write FILE TEXT | read FILE | lock DIRECTORY | "
               "deny DIRECTORY | move FROM TO | dacl FILE [SDDL ATTRIBUTES] | message NUMBER | "
               "screen REPORT PROGRAM...\n");
  return 2;
}
