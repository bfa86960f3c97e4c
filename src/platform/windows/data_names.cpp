#include "platform/windows/data_names.h"

#include <cstring>

#include "platform/host_conventions.h"
#include "text/ascii.h"
#include "text/data_name.h"

namespace {

// Windows's reserved device names ("Naming Files, Paths, and Namespaces");
// COM and LPT with a digit are checked apart, the superscript digits among
// them: of those, code page 437 has only the 2 (0xFD).
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool SameFolded(const char* bytes, std::size_t count, const char* upper) {
  if (std::strlen(upper) != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (UpperCaseChar(static_cast<unsigned char>(bytes[i])) != static_cast<unsigned char>(upper[i]))
      return false;
  }
  return true;
}

// The part before the first dot, less the spaces Win32 trims from it, names
// the device: "con.zip" and "NUL .txt" are devices too.
bool IsDeviceName(const char* bytes, std::size_t count) {
  std::size_t base = 0;
  while (base < count && bytes[base] != '.') ++base;
  while (base > 0 && bytes[base - 1] == ' ') --base;
  for (const char* device : kDeviceNames) {
    if (SameFolded(bytes, base, device)) return true;
  }
  constexpr unsigned char kSuperscriptTwo = 0xFD;
  const auto digit = base == 4 ? static_cast<unsigned char>(bytes[3]) : 0;
  return ((digit >= '0' && digit <= '9') || digit == kSuperscriptTwo) &&
         (SameFolded(bytes, 3, "COM") || SameFolded(bytes, 3, "LPT"));
}

// A part the collapse takes away: ".", ".." or an empty one.
bool IsCollapsed(const char* bytes, std::size_t count) {
  return count == 0 || (count <= 2 && bytes[0] == '.' && bytes[count - 1] == '.');
}

}  // namespace

bool IsPortableComponent(const char* bytes, std::size_t count) {
  if (count == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b == 0x7F || std::strchr("<>:\"/\\|?*", b) != nullptr) return false;
  }
  const char last = bytes[count - 1];
  return last != '.' && last != ' ' && !IsDeviceName(bytes, count);
}

bool OpenableDataName(const char* name, char* out, std::size_t room) {
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p != '\0' && !HostIsPathSeparator(*p)) continue;
    const auto count = static_cast<std::size_t>(p - start);
    if (!IsCollapsed(start, count) && !IsPortableComponent(start, count)) return false;
    if (*p == '\0') break;
    start = p + 1;
  }
  return CollapseDataName(name, HostIsPathSeparator, out, room);
}
