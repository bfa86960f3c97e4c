/*
 * Fetches the system's message for an error, trims its end and converts it unit by unit into a
 * static buffer.
 */
#include "platform/windows/host_message.h"

#include <windows.h>

#include "platform/windows/name_text.h"

const char* HostMessageOf(std::uint32_t error) {
  constexpr DWORD kRoom = 512;
  static wchar_t units[kRoom];
  static char text[kRoom];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, units, kRoom, nullptr);
  while (n > 0 && (units[n - 1] == L'\r' || units[n - 1] == L'\n' || units[n - 1] == L' ')) --n;
  if (n == 0) return "Unknown error";
  // One byte per unit, and n is at most 511, so the NUL below fits.
  for (DWORD i = 0; i < n; ++i) text[i] = ShownByteOf(static_cast<std::uint16_t>(units[i]));
  text[n] = '\0';
  return text;
}
