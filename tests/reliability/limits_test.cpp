// A data file that is there but cannot be read is no missing one: out of
// descriptors or denied, the failure is shown with its code and the run goes
// on. And a long CRC read gives way to Ctrl-C at once.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/norkel_run.h"

namespace {

constexpr unsigned kNobody = 65534;
const std::string kOldTic = "Area X\r\nFile A.ZIP\r\nCrc 1\r\n";
// A second TIC file that needs no data file: the run goes on to it.
const std::string kOtherOld = "Crc 1\r\nArea Y\r\n";
const std::string kOtherNew = "Area Y\r\n";

void FillInbound(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");
  dir.Write("T.TIC", kOldTic);
  dir.Write("U.TIC", kOtherOld);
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
  EXPECT_EQ(dir.Read("U.TIC"), kOtherNew) << "the run went on";
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

// The descriptor the data file's open gets in a run over that inbound: the
// lowest one free at that moment (the emulator's own counted, where there is
// one). With the limit set to it, that open is the first to find none free.
int DescriptorOfTheDataFile(const ScratchDir& dir) {
  ScratchDir logs;
  const std::string log = logs.Join("log");
  RunResult r = RunUnderStrace(dir.path(), {"-o", log, "-e", "trace=open,openat,openat2"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(ReadWholeFile(log));
  for (std::string line; std::getline(lines, line);) {
    if (CountCalls(line, {"open", "openat", "openat2"}, {"\"A.ZIP\""}) == 1)
      return std::stoi(line.substr(line.rfind("= ") + 2));
  }
  ADD_FAILURE() << "no open of A.ZIP in\n" << ReadWholeFile(log);
  return -1;
}

TEST(Limits, NoDescriptorLeftForTheDataFile) {
  ASSERT_TRUE(HaveStrace()) << "strace is needed to count the run's descriptors";
  ScratchDir measured;
  FillInbound(measured);
  const int limit = DescriptorOfTheDataFile(measured);
  ASSERT_GT(limit, 3);
  ScratchDir dir;
  FillInbound(dir);
  const std::string nofile = "--nofile=" + std::to_string(limit) + ":" + std::to_string(limit);
  RunResult r = RunNorkelWithArgs(dir.path(), {}, {"prlimit", nofile});
  ExpectReadFailure(dir, r, 4);
}

TEST(Limits, APayloadTheUserMayNotRead) {
  ScratchDir dir;
  FillInbound(dir);
  ASSERT_EQ(chmod(dir.Join("A.ZIP").c_str(), 0), 0);
  RunResult r;
  if (geteuid() == 0) {
    if (!HaveSetpriv()) GTEST_SKIP() << "setpriv is needed to run as uid 65534";
    for (const std::string& path :
         {dir.path(), dir.Join("A.ZIP"), dir.Join("T.TIC"), dir.Join("U.TIC")})
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
    r = RunNorkelAsUser(dir.path(), kNobody, {});
  } else {
    r = RunNorkel(dir.path());
  }
  ExpectReadFailure(dir, r, 5);
}

// 1 TiB of holes: read whole, even from memory, it takes a minute and more,
// so a run that waits for the end of the CRC to act on Ctrl-C shows.
constexpr off_t kHugeSize = off_t{1} << 40;
// Ctrl-C acts between two blocks of 62000 bytes; this leaves room for a slow
// machine or an emulator.
constexpr auto kActsWithin = std::chrono::seconds(5);

bool EndsWithin(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info = {};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Limits, CtrlCDuringALongCrcEndsTheRunAtOnce) {
  ScratchDir dir, capture;
  dir.Write("BIG.DAT", "");
  if (truncate(dir.Join("BIG.DAT").c_str(), kHugeSize) != 0)
    GTEST_SKIP() << "the file system of " << dir.path() << " holds no 1 TiB file: " << errno;
  const std::string tic = "File BIG.DAT\r\nCrc 1\r\n";
  dir.Write("T.TIC", tic);
  ChildSetup setup;
  setup.defaultSignals = {SIGINT};
  pid_t pid = StartNorkelSetUp(dir.path(), capture.Join("out"), capture.Join("err"), setup);
  const std::string reading = StatusLine("T.TIC") + " -> BIG.DAT";
  bool shown = false;
  for (int i = 0; i < 30000 && !shown; ++i) {
    shown = std::filesystem::exists(capture.Join("err")) &&
            ConsoleAfterBanner(capture.Read("err")) == reading;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(shown) << capture.Read("err");
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  const bool ended = EndsWithin(pid, kActsWithin);
  const auto took = std::chrono::steady_clock::now() - sent;
  if (!ended) {
    kill(pid, SIGKILL);
    WaitStatus(pid);
    FAIL() << "Ctrl-C waited for the end of the CRC";
  }
  EXPECT_EQ(WaitStatus(pid), 255);
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after Ctrl-C\n";
  EXPECT_EQ(ConsoleAfterBanner(capture.Read("err")), reading + "^C\r\n");
  EXPECT_EQ(capture.Read("out"), "");
  EXPECT_EQ(dir.Read("T.TIC"), tic);
  // As after a Ctrl-C anywhere in a rewrite: what was begun is left at
  // NORKEL.TM! (its first line still in the write buffer), private, for the
  // next run to clear away.
  struct stat st = {};
  EXPECT_EQ(stat(dir.Join("NORKEL.TM!").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
