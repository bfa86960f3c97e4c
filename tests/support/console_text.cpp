#include "support/console_text.h"

#include <cctype>
#include <cstdio>

const std::string kBannerTitle =
    "NORKEL v" NORKEL_VERSION " - Rebuilds every TIC file in current dir with correct CRC values.";

const std::string kClosingLines = "\n\r\r\n";
const std::string kSquare = "\u25A0";
const std::string kWaitingLine = "Waiting for another NORKEL run in this directory.\r\n";
const std::string kUnseenHolderWaitingLine =
    "Waiting for another program, which holds this directory.\r\n";

std::string HolderWaitingLine(long process, const std::string& shownName) {
  return "Waiting for process " + std::to_string(process) + " (" + shownName +
         "), which holds this directory.\r\n";
}

std::string ConsoleAfterBanner(const std::string& err) {
  const std::string head = "\n\r" + kBannerTitle + "\r\n";
  // A capture lacking the expected part comes back behind a marker, so a comparison fails and
  // still shows the bytes.
  if (err.compare(0, head.size(), head) != 0) return "<banner missing>" + err;
  std::size_t noticeEnd = err.find("\n\r\r\n", head.size());
  if (noticeEnd == std::string::npos) return "<notice missing>" + err;
  return err.substr(noticeEnd + 4);
}

std::string FoundText(const std::string& ticName) {
  return "Found: " + ticName + std::string(ticName.size() < 12 ? 12 - ticName.size() : 0, ' ');
}

std::string StatusLine(const std::string& ticName) {
  // 79 blanks stop short of column 80, so the old line is cleared without a wrap before the CR.
  return std::string(79, ' ') + "\r" + FoundText(ticName);
}

std::string Wrapped(const std::string& text) {
  std::string out;
  // CR or a wrap resets the column; LF alone leaves it as it is.
  int column = 1;
  for (char c : text) {
    out += c;
    if (c == '\r') {
      column = 1;
    } else if (c != '\n' && (static_cast<unsigned char>(c) & 0xC0) != 0x80 && column++ == 80) {
      out += "\r\n";
      column = 1;
    }
  }
  return out;
}

bool IsFatalReport(const std::string& out, int code) {
  char head[16];
  snprintf(head, sizeof head, "Error %03d at ", code);
  // The size test keeps the indexes below in range: 13 bytes of head, 4 digits, a colon, 4 digits
  // and 3 closing bytes make 25.
  if (out.size() != 25 || out.compare(0, 13, head) != 0 || out.compare(22, 3, ".\r\n") != 0)
    return false;
  for (std::size_t i : {13, 14, 15, 16, 18, 19, 20, 21}) {
    if (!isxdigit(static_cast<unsigned char>(out[i])) ||
        islower(static_cast<unsigned char>(out[i])))
      return false;
  }
  return out[17] == ':';
}
