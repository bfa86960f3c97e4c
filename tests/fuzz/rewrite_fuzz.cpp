// The whole rewrite of one arbitrary TIC text, checked against a plain model
// written here: only CR LF line ends and no 0x1A in the output, no CRC line but
// the added ones, exactly one CRC line of eight hex digits with the right value
// right after each FILE line, and every other line in order, byte for byte;
// and a TIC file naming a data file that cannot be found left as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/crc_kernels.h"
#include "fuzz_scratch.h"
#include "io/io_result.h"
#include "tic/process_tic_file.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// CRC-32 bit by bit, independent of the program's tables.
uint32_t BitwiseCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Word n (1 or 2) of a whole line: spaces and tabs separate words and
// belong to none.
std::string Word(const std::string& s, int n) {
  int number = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (++number == n) return s.substr(i, j - i);
    i = j;
  }
  return "";
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// The data file a name finds: as written, else the one entry of the directory
// that equals it without regard to ASCII letter case.
std::string FindData(const std::string& name) {
  struct stat st;
  if (name.empty() || name.find('\0') != std::string::npos) return "";
  if (lstat(name.c_str(), &st) == 0)
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? name : "";
  std::string found;
  int matches = 0;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      if (Upper(e->d_name) == Upper(name)) {
        found = e->d_name;
        ++matches;
      }
    }
    closedir(d);
  }
  if (matches != 1 || stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return found;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size() && text[i] != '\x1a'; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void Setup() {
  StartChecksum();
  const std::string files[][2] = {{"A.ZIP", "123456789"}, {"E.ZIP", ""}, {"lz.zip", "lz16"}};
  for (const auto& f : files) {
    WriteScratchFile(FuzzScratchDir() + "/" + f[0],
                     reinterpret_cast<const unsigned char*>(f[1].data()), f[1].size());
  }
}

// The rewrite works in the current directory; the fuzzer's own files are
// relative to the one it was started in.
struct InScratchDir {
  InScratchDir() : back(open(".", O_RDONLY | O_DIRECTORY)) {
    if (back < 0 || chdir(FuzzScratchDir().c_str()) != 0) abort();
  }
  ~InScratchDir() {
    if (fchdir(back) != 0) abort();
    close(back);
  }
  int back;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  InScratchDir here;
  const std::string input(reinterpret_cast<const char*>(data), size);
  WriteScratchFile("T.TIC", data, size);
  std::string expected;
  bool missing = false;
  for (const std::string& line : Lines(input)) {
    const std::string key = Word(Upper(line), 1);
    if (key == "CRC") continue;
    expected += line + "\r\n";
    if (key == "FILE" && !missing) {
      const std::string name = Word(line, 2);
      // Names outside the scratch directory, or of the file being written,
      // are not the model's business.
      if (name.find('/') != std::string::npos || Upper(name).find("NORKEL") != std::string::npos)
        return 0;
      // A name longer than 255 bytes names no file.
      const std::string found = name.size() > 255 ? "" : FindData(name);
      if (found.empty()) {
        missing = true;
        continue;
      }
      char hex[16];
      snprintf(hex, sizeof hex, "%08X", BitwiseCrc(ReadFile(found)));
      expected += "CRC " + std::string(hex) + "\r\n";
    }
  }
  if (missing) expected = input;
  TicOutcome outcome;
  ProcessTicFile(MakeShortString("T.TIC"), false, outcome);
  if (IoPending() || RunFailure() != 0) abort();
  const std::string rewritten = ReadFile("T.TIC");
  if (rewritten != expected || access("NORKEL.TM!", F_OK) == 0) {
    fprintf(stderr, "rewrite differs from the model\n");
    abort();
  }
  return 0;
}
