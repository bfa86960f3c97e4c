#include "checksum/compute_file_crc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/speaker.h"
#include "io/console.h"
#include "io/run_state.h"
#include "platform/break_key.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/norkel_run.h"
#include "support/short_text.h"
#include "tic/data_lookup.h"

namespace {

std::vector<std::size_t> dataReads;
void RecordRead(std::size_t, std::size_t got) {
  dataReads.push_back(got);
}

class ComputeFileCrcTest : public testing::Test {
 protected:
  void SetUp() override {
    // The same tests once more over the portable kernel, where the processor has a faster one.
    kernel = std::getenv("NORKEL_TEST_PORTABLE_CRC") != nullptr
                 ? CrcUpdateSlicing16
                 : FastestCrcKernel(DetectCpuFeatures());
    dataReads.clear();
    SetReadObserverForTests(RecordRead);
    // FILE lines name files of the working directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    HostReleaseDirectory(directory);
    EXPECT_EQ(chdir("/"), 0);
    SetReadObserverForTests(nullptr);
    SetMemoryBudgetForTests(-1);
  }
  // Opens as the rewrite does, then computes.
  std::uint32_t CrcOf(const std::string& path) {
    DataFile f;
    EXPECT_EQ(Open(path, f), kDosNoError) << path;
    const FileCrc crc = ComputeFileCrc(f, kernel);
    EXPECT_EQ(crc.stop, CrcStop::kNone);
    CloseDataFile(f);
    return crc.crc;
  }
  DosError Open(const std::string& name, DataFile& f) {
    return OpenDataFile(directory, reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                        f);
  }
  ScratchDir dir;
  HostDirectory directory;
  CrcKernel kernel = CrcUpdateSlicing16;
};

std::string Bytes(std::size_t n) {
  std::string s(n, 0);
  // Since 31 is odd, the values repeat only after 256 bytes: 7, 38, 69 and so on. The kernel tests
  // build the same pattern, so both expect the same CRC for 62001 bytes.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

TEST_F(ComputeFileCrcTest, CheckValueAndEmptyFile) {
  dir.Write("CHECK", "123456789");
  dir.Write("EMPTY", "");
  EXPECT_EQ(CrcOf("CHECK"), 0xCBF43926u);
  // The read of CHECK was recorded too and has to go before EMPTY is counted.
  dataReads.clear();
  EXPECT_EQ(CrcOf("EMPTY"), 0u);
  EXPECT_EQ(dataReads, std::vector<std::size_t>{0}) << "one read of 0 bytes";
}

// A block is 62000 bytes, or the budget when that is smaller. The last block may be short, as in
// 62000 and 1 for 62001 bytes, but a size that divides evenly ends without an extra read of 0
// bytes.
TEST_F(ComputeFileCrcTest, ReadSizes) {
  struct Case {
    std::int64_t budget;
    std::size_t fileSize;
    std::vector<std::size_t> reads;
  } cases[] = {
      {-1, 62000, {62000}},
      {-1, 62001, {62000, 1}},
      {-1, 124000, {62000, 62000}},
      {256, 1024, {256, 256, 256, 256}},
      {256, 1025, {256, 256, 256, 256, 1}},
      {1, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SetMemoryBudgetForTests(c.budget);
    dir.Write("F", Bytes(c.fileSize));
    dataReads.clear();
    CrcOf("F");
    EXPECT_EQ(dataReads, c.reads) << "budget " << c.budget << " size " << c.fileSize;
  }
}

TEST_F(ComputeFileCrcTest, ResultDoesNotDependOnTheBufferSize) {
  dir.Write("F", Bytes(62001));
  // Moves the block boundaries about; the register has to carry over each of them unchanged.
  for (std::int64_t budget : {1, 7, 256, 61999, 62000, -1}) {
    SetMemoryBudgetForTests(budget);
    EXPECT_EQ(CrcOf("F"), 0x4B57BB0Au) << "budget " << budget;  // python3 zlib.crc32
  }
}

TEST_F(ComputeFileCrcTest, ReadOnlyFileAndWholeLongName) {
  dir.Write("RO", "123456789");
  chmod(dir.Join("RO").c_str(), 0444);
  EXPECT_EQ(CrcOf("RO"), 0xCBF43926u);
  dir.MakeDir("sub");
  // With "sub/" the name is 200 characters long, and all of them have to reach the open.
  std::string longName = "sub/" + std::string(196, 'n');
  dir.Write(longName, "123456789");
  EXPECT_EQ(CrcOf(longName), 0xCBF43926u);
}

TEST_F(ComputeFileCrcTest, TheFileOpenedIsTheFileRead) {
  dir.Write("F", "123456789");
  DataFile f;
  ASSERT_EQ(Open("F", f), kDosNoError);
  // A mailer replaces the payload between the open and the CRC.
  unlink("F");
  dir.Write("F", "another payload");
  EXPECT_EQ(ComputeFileCrc(f, kernel).crc, 0xCBF43926u);
  CloseDataFile(f);

  // One still being written: what comes after the open is not read.
  dir.Write("G", "123456789");
  DataFile g;
  ASSERT_EQ(Open("G", g), kDosNoError);
  WriteWholeFile(dir.Join("G"), "123456789 and more that arrived later");
  EXPECT_EQ(ComputeFileCrc(g, kernel).crc, 0xCBF43926u);
  CloseDataFile(g);
}

TEST_F(ComputeFileCrcTest, OnlyRegularFilesOpen) {
  dir.MakeDir("DIR");
  mkfifo(dir.Join("FIFO").c_str(), 0644);
  struct Case {
    std::string name;
    DosError code;
  } cases[] = {{"DIR", 2},
               {"FIFO", 2},
               {"MISSING", 2},
               {"", 2},
               {std::string("CHECK\0X", 7), 2},
               // No file name is that long.
               {std::string(256, 'n'), 2},
               // Names that leave the working directory are never opened.
               {"/dev/zero", 2},
               {dir.Join("CHECK"), 2},
               {"../" + dir.path().substr(dir.path().rfind('/') + 1) + "/CHECK", 2},
               {"..", 2},
               // One that climbs back up and stays inside is opened.
               {"DIR/../CHECK", 0}};
  dir.Write("CHECK", "123456789");
  for (const Case& c : cases) {
    DataFile f;
    EXPECT_EQ(Open(c.name, f), c.code) << c.name;
    EXPECT_EQ(f.handle != kNoHandle, c.code == kDosNoError) << c.name;
    CloseDataFile(f);
  }
}

// Both stops come back to the caller, which ends the run.
TEST_F(ComputeFileCrcTest, NoMemoryAndTheBreakKeyStopTheComputation) {
  dir.Write("F", Bytes(3 * 62000));
  DataFile f;
  ASSERT_EQ(Open("F", f), kDosNoError);
  SetMemoryBudgetForTests(0);
  EXPECT_EQ(ComputeFileCrc(f, kernel).stop, CrcStop::kNoMemory);
  EXPECT_TRUE(dataReads.empty()) << "nothing is read";
  SetMemoryBudgetForTests(-1);
  NoteBreakRequest();
  EXPECT_EQ(ComputeFileCrc(f, kernel).stop, CrcStop::kBreakKey);
  EXPECT_EQ(dataReads, std::vector<std::size_t>{62000}) << "one block, then the stop";
  EXPECT_EQ(TakeBreakRequest(), BreakRequest::kSent)
      << "the request is left for the console to take";
  CloseDataFile(f);
}

// The run's lookup answers stop, and the driver shows the message behind the
// name (a quiet console as a plain line of its own) before it ends the run
// with status 1.
TEST_F(ComputeFileCrcTest, NoMemoryStopsTheLookup) {
  dir.Write("F", "123456789");
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "full console");
    testing::internal::CaptureStderr();
    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no controlling terminal: the console is standard error
      RunState run;
      OpenConsole(run.console, quiet);
      SetMemoryBudgetForTests(0);
      CrcMemo memo;
      DataLookupState state;
      state.directory = &directory;
      state.memo = &memo;
      state.observer = StatusLineObserver(run.console);
      const DataLookup lookup = RunLookup(state);
      const DataAnswer answer = lookup.ask(
          lookup.context, reinterpret_cast<const unsigned char*>("F"), 1, SizeClaims{}, true);
      TicResult result;
      result.outcome = answer.kind;
      result.stop = state.stop;
      (void)SpeakOutcome(run, MakeShortString("T.TIC"), result, false);
      _exit(answer.kind == Outcome::kStopped && state.stop == RunStop::kNoMemory ? 1 : 99);
    }
    waitpid(pid, &status, 0);
    std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(console, quiet ? "Not enough memory for CRC check !\n"
                             : " -> F\u25A0 Not enough memory for CRC check !\r\n");
  }
}

}  // namespace
