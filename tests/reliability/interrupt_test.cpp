// An interrupt request that comes while a TIC file is replaced waits until
// the TIC file has its report line: a run stopped after the rename, where it
// lets the TIC file go, and then asked to end writes the TIC file's line,
// then its STOPPED line, and touches no other TIC file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/traced_run.h"

namespace {

// The process that made the traced call: the number in front of its line.
pid_t CallerOf(const std::string& log, const std::string& call) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" " + call) != std::string::npos) return std::stoi(line);
  }
  return -1;
}

// The log's lines without the time in front of each.
std::vector<std::string> LinesOf(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
  return lines;
}

TEST(Interrupts, ARequestAfterTheRenameWaitsForTheTicFilesLine) {
  NEEDS(StraceMissing());
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir, logs;
    dir.Write("A.ZIP", "123456789");
    // No CRC line, no claim: nothing but the payload is opened.
    dir.Write("A.TIC", "FILE A.ZIP\r\n");
    dir.Write("B.TIC", "FILE A.ZIP\r\nAREA B\r\n");
    const std::vector<std::string> order = InDirectoryOrder(dir, {"A.TIC", "B.TIC"});
    // Once renamed, NORKEL.TM! is closed under the TIC file's name, then the
    // TIC file read: after that second close the replacement is done.
    TracedRun run({.dir = dir.path(), .args = {"-q", "--log=" + logs.Join("log")}}, "close",
                  {"close:signal=SIGSTOP:when=2"},
                  {std::filesystem::canonical(dir.Join(order[0])).string()});
    ASSERT_TRUE(run.WaitForStops(1)) << run.Log();
    const pid_t norkel = CallerOf(run.Log(), "close(");
    ASSERT_NE(run.Log().find("(deleted)"), std::string::npos) << run.Log();
    ASSERT_GT(norkel, 0) << run.Log();
    ASSERT_EQ(kill(norkel, sig), 0);
    RunResult r = run.Finish();

    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    const std::string first = order[0], second = order[1];
    EXPECT_EQ(LinesOf(logs.Read("log")),
              (std::vector<std::string>{first + ": FIXED A.ZIP CBF43926 (old none)",
                                        ".: STOPPED interrupted"}));
    EXPECT_EQ(dir.Read(first), "FILE A.ZIP\r\nCRC CBF43926\r\n");
    EXPECT_EQ(dir.Read(second).find("CRC"), std::string::npos) << "not touched";
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  }
}

}  // namespace
