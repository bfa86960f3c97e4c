/*
 * Gives the POSIX answers to host-dependent questions: slash is the separator, no word asks for
 * help, and directory names are escaped for reports.
 */
#include "platform/host_conventions.h"

#include "text/report_escape.h"

const char kHostPathSeparator = '/';

bool HostIsHelpWord(const char*) {
  return false;
}

bool HostIsPathSeparator(char c) {
  return c == '/';
}

std::size_t HostPutReportDirectory(const char* directory, char* out) {
  std::size_t n = 0;
  // The cast keeps bytes above 0x7F from reaching PutEscapedByte as negative values.
  for (const char* p = directory; *p != '\0'; ++p)
    n += PutEscapedByte(static_cast<unsigned char>(*p), out + n);
  return n;
}
