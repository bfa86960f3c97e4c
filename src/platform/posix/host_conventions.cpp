#include "platform/host_conventions.h"

#include "text/report_escape.h"

const char kHostPathSeparator = '/';

const char kHostLineEnd[] = "\n";
const std::size_t kHostLineEndLength = sizeof kHostLineEnd - 1;

bool HostIsHelpWord(const char*) {
  return false;
}

bool HostIsPathSeparator(char c) {
  return c == '/';
}

std::size_t HostPutReportDirectory(const char* directory, char* out) {
  std::size_t n = 0;
  for (const char* p = directory; *p != '\0'; ++p)
    n += PutEscapedPathByte(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]),
                            out + n);
  return n;
}
