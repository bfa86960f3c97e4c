// A data file that is there but cannot be read is no missing one: out of
// descriptors or denied, the failure is shown with its code and the run goes
// on. And a long CRC read gives way to Ctrl-C at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/traced_run.h"

namespace {
const std::string kOldTic = "Area X\r\nFile A.ZIP\r\nCrc 1\r\n";
// A second TIC file that needs no data file and is right already, so that it
// needs no descriptor beyond its own: the run goes on to it.
const std::string kOtherTic = "Area Y\r\n";

void FillInbound(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("T.TIC", kOldTic);
  dir.Write("U.TIC", kOtherTic);
}

// The console of a run whose T.TIC could not read A.ZIP for the given code.
std::string ConsoleWithReadFailure(const ScratchDir& dir, int status) {
  char code[8];
  snprintf(code, sizeof code, "%03d", status);
  std::string console;
  for (const std::string& tic : InDirectoryOrder(dir, {"T.TIC", "U.TIC"})) {
    console += StatusLine(tic);
    if (tic == "T.TIC")
      console +=
          " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error " + std::string(code) + ")\r\n";
  }
  return Wrapped(console) + kClosingLines;
}

void ExpectReadFailure(const ScratchDir& dir, const RunResult& r, int status) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ConsoleAfterBanner(r.err), ConsoleWithReadFailure(dir, status));
  EXPECT_EQ(dir.Read("T.TIC"), kOldTic);
  EXPECT_EQ(dir.Read("U.TIC"), kOtherTic);
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

// The descriptor the data file's open gets in a run over that inbound: the
// lowest one free at that moment (the emulator's own counted, where there is
// one). With the limit set to it, that open is the first to find none free.
int DescriptorOfTheDataFile(const ScratchDir& dir) {
  TracedRun run({.dir = dir.path()}, "open,openat,openat2");
  RunResult r = run.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(run.Log());
  for (std::string line; std::getline(lines, line);) {
    if (CountCalls(line, {"open", "openat", "openat2"}, {"\"A.ZIP\""}) == 1)
      return std::stoi(line.substr(line.rfind("= ") + 2));
  }
  ADD_FAILURE() << "no open of A.ZIP in\n" << run.Log();
  return -1;
}

TEST(Limits, NoDescriptorLeftForTheDataFile) {
  NEEDS(StraceMissing());
  ScratchDir measured;
  FillInbound(measured);
  const int limit = DescriptorOfTheDataFile(measured);
  ASSERT_GT(limit, 3);
  ScratchDir dir;
  FillInbound(dir);
  const std::string nofile = "--nofile=" + std::to_string(limit) + ":" + std::to_string(limit);
  RunResult r = RunNorkel({.dir = dir.path(), .wrapper = {"prlimit", nofile}});
  ExpectReadFailure(dir, r, 4);
}

TEST(Limits, APayloadTheUserMayNotRead) {
  ScratchDir dir;
  FillInbound(dir);
  ASSERT_EQ(chmod(dir.Join("A.ZIP").c_str(), 0), 0);
  NEEDS(OrdinaryUserMissing());
  OrdinaryUserMayWrite(dir);
  ExpectReadFailure(dir, RunNorkel({.dir = dir.path(), .user = OrdinaryUser()}), 5);
}

// A payload of many blocks: a run that waits for the end of a CRC to act on
// a signal reads every one of them.
constexpr off_t kBigSize = off_t{4} << 20;

// Ctrl-C, a termination signal and a hangup alike end a long CRC at once:
// each comes while strace holds the run right after its second read of the
// payload, and the run reads no block after that one. Since NORKEL.TM! is
// made only once every CRC of the TIC file is known, none is left behind.
TEST(Limits, SignalDuringALongCrcEndsTheRunAtOnce) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  dir.Write("BIG.DAT", "");
  ASSERT_EQ(truncate(dir.Join("BIG.DAT").c_str(), kBigSize), 0);
  const std::string tic = "File BIG.DAT\r\nCrc 1\r\n";
  dir.Write("T.TIC", tic);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    StoppedInPayload run({.dir = dir.path()}, dir.Join("BIG.DAT"));
    ASSERT_TRUE(run.WaitUntilStopped()) << run.Log();
    ASSERT_TRUE(run.SignalProgram(signal));
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(run.PayloadReads(), 2) << "the signal waited for later blocks:\n" << run.Log();
    const std::string reading = StatusLine("T.TIC") + " -> BIG.DAT";
    EXPECT_EQ(ConsoleAfterBanner(r.err), reading + (signal == SIGINT ? "^C\r\n" : ""));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("T.TIC"), tic);
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  }
}

// A TIC file is read whole up to 8 MiB, which holds any real one many times
// over; a larger one is kept as it is with DOS's "insufficient memory", and
// the run goes on.
TEST(Limits, TicFilesUpTo8MiBAreRead) {
  ScratchDir dir;
  const std::size_t limit = 8 * 1024 * 1024;
  // CR LF lines filling the size exactly, a CRC line among them.
  auto filled = [](std::size_t size) {
    std::string text = "CRC 1\r\nDESC ";
    text += std::string(size - text.size() - 2, 'd') + "\r\n";
    return text;
  };
  dir.Write("A.TIC", filled(limit));
  dir.Write("B.TIC", filled(limit + 1));
  RunResult r = RunNorkel({.dir = dir.path(), .args = {"-q", "--log=-"}});
  EXPECT_EQ(r.status, 8);
  EXPECT_EQ(dir.Read("A.TIC"), filled(limit).substr(7));
  EXPECT_EQ(dir.Read("B.TIC"), filled(limit + 1));
  std::string report;
  for (const std::string& tic : InDirectoryOrder(dir, {"A.TIC", "B.TIC"}))
    report +=
        tic == "A.TIC" ? "A.TIC: FIXED (old 1)\n" : "B.TIC: FAILED Cannot read B.TIC (error 008)\n";
  EXPECT_EQ(r.out, report);
}

}  // namespace
