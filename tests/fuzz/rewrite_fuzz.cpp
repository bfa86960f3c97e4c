// The whole rewrite of one arbitrary TIC text, held to the model of README's
// rules (support/rewrite_model.h): the text the TIC file holds after it, and
// whether it was rewritten, kept for a missing data file or already right.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "checksum/crc_kernels.h"
#include "checksum/crc_memo.h"
#include "fuzz_scratch.h"
#include "io/io_result.h"
#include "support/model_verdict.h"
#include "support/rewrite_model.h"
#include "tic/process_tic_file.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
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
  // NORKEL.TM!, which the rewrite is writing, is not the model's business.
  bool namesTheTemporaryFile = false;
  const DataLookup inHere = LookupIn(".");
  const ModelRewrite model = ModelOfRewrite(input, [&](const std::string& name) {
    if (Upper(name).find("NORKEL") != std::string::npos) namesTheTemporaryFile = true;
    return inHere(name);
  });
  if (namesTheTemporaryFile) return 0;
  // Each input is a run of its own: nothing read for another is remembered.
  ForgetCrcs();
  TicOutcome outcome;
  ProcessTicFile(MakeShortString("T.TIC"), false, outcome);
  if (IoPending() || RunFailure() != 0) abort();
  if (ReadFile("T.TIC") != model.text || outcome.verdict != VerdictOf(model) ||
      access("NORKEL.TM!", F_OK) == 0) {
    fprintf(stderr, "rewrite differs from the model\n");
    abort();
  }
  return 0;
}
