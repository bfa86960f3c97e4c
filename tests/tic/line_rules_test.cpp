// The line rules held by ProcessTicFile itself, in process: each case's TIC
// file rewritten in a scratch directory with the console captured, and the
// model of README's rules held to the same rows.
#include "tic/line_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "checksum/crc_kernels.h"
#include "io/console.h"
#include "io/io_result.h"
#include "support/console_text.h"
#include "support/model_verdict.h"
#include "support/rewrite_model.h"
#include "support/scratch_dir.h"
#include "support/short_text.h"
#include "tic/process_tic_file.h"

namespace {

// A child's exit code when the rewrite left a code pending or a failure noted.
constexpr int kNotClean = 100;

struct Rewritten {
  int verdict = -1;  // the TicVerdict; kNotClean, or -1 when the child did not end by itself
  std::string console;
};

// ProcessTicFile on T.TIC in dir as a run takes it, after the status line the
// run shows first: in a child of its own, in a session of its own (no
// terminal, so the console is standard error), with a fresh memory of the
// data files read.
Rewritten RewriteInChild(const ScratchDir& dir) {
  ScratchDir capture;
  const std::string consolePath = capture.Join("console");
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || dup2(console, 2) < 0 || chdir(dir.path().c_str()) != 0) _exit(120);
    StartChecksum();
    // The same cases once more over the portable kernel, where the processor has a faster one.
    if (std::getenv("NORKEL_TEST_PORTABLE_CRC") != nullptr) ForcePortableCrcKernelForTests();
    OpenConsole();
    ConsoleWrite(S(StatusLine("T.TIC")));
    TicOutcome outcome;
    ProcessTicFile(S("T.TIC"), false, outcome);
    _exit(!IoPending() && RunFailure() == 0 ? static_cast<int>(outcome.verdict) : kNotClean);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, capture.Read("console")};
}

TEST(ProcessTicFile, LineRules) {
  for (const LineRule& c : LineRules()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    AddLineRuleData(dir);
    dir.Write("T.TIC", c.tic);
    const ModelRewrite model = ModelOfRewrite(c.tic, LookupIn(dir.path()));
    EXPECT_EQ(model.text, c.rewritten) << "README's rules";
    EXPECT_EQ(AsShown(model.console), c.console) << "README's rules";

    const Rewritten r = RewriteInChild(dir);
    EXPECT_EQ(r.verdict, static_cast<int>(VerdictOf(model)));
    EXPECT_EQ(dir.Read("T.TIC"), c.rewritten);
    EXPECT_EQ(r.console, Wrapped(StatusLine("T.TIC") + AsShown(c.console)));
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  }
}

}  // namespace
