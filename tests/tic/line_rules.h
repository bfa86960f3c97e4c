// The rules by which a TIC file's lines are rewritten, as a table of cases:
// the TIC text, the text it holds after a run and what its status line shows
// after "Found: NAME". Held by the rewrite rule in process on every host
// (rewrite_test.cpp) and by the built program in one run over them all
// (process_tic_file_test.cpp), where the model of the manual page's rules
// (support/rewrite_model.h) must agree with every row too. CRC values are
// the published check value's or python3 zlib's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LineRule {
  const char* what;
  std::string tic, rewritten;
  std::string console;  // names as their bytes; the console shows NUL as a blank
};

const std::vector<LineRule>& LineRules();

// The data files every case can name, by their paths beneath the directory:
// A.ZIP holds the check value's nine digits.
struct LineRuleFile {
  std::string name, bytes;
  std::uint32_t crc;
};
const std::vector<LineRuleFile>& LineRuleFiles();

// The console's text for a case's names: NUL shows as a blank.
std::string AsShown(std::string console);
