// The rules by which a TIC file's lines are rewritten, as a table of cases:
// the TIC text, the text it holds after a run and what its status line shows
// after "Found: NAME". Held by ProcessTicFile in process (line_rules_test.cpp)
// and by the built program in one run over them all (process_tic_file_test.cpp);
// the model of README's rules (support/rewrite_model.h) must agree with every
// row. CRC values are the published check value's or python3 zlib's.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_dir.h"

struct LineRule {
  const char* what;
  std::string tic, rewritten;
  std::string console;  // names as their bytes; the console shows NUL as a blank
};

const std::vector<LineRule>& LineRules();

// The data files every case can name: A.ZIP holds the check value's nine digits.
void AddLineRuleData(const ScratchDir& dir);

// The console's text for a case's names: NUL shows as a blank.
std::string AsShown(std::string console);
