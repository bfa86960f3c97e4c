// Faults injected into real runs of the binary: a full disk on a tiny tmpfs,
// a file-size limit, and host calls made to fail by strace. After each, the
// TIC file holds its old text or its whole new text, and the run ends as the
// failure rules say.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

const std::string kStatus = StatusLine("T.TIC");

// A full disk or a file-size limit (ulimit -f), met while NORKEL.TM! is
// written, whether by its first bytes or only by its last: the failure is
// shown, NORKEL.TM! goes, the TIC file keeps its text, and the run goes on
// with the next TIC file.
TEST(Faults, FullDiskAndFileSizeLimit) {
  struct Row {
    const char* what;
    int diskPages;      // a TinyDisk of so many pages; 0 for none
    int fileSizeLimit;  // bytes; 0 for none
  };
  const Row rows[] = {
      // The two TIC files take three pages and one; one is left for NORKEL.TM!.
      {"a full disk at the first page", 3 + 1 + 1, 0},
      // NORKEL.TM! would hold 8192 bytes and 50 more.
      {"a full disk only at the last bytes", 3 + 1 + 2, 0},
      {"a file-size limit at the first page", 0, 4096},
      {"a file-size limit only at the last bytes", 0, 8192},
  };
  for (const Row& row : rows) {
    std::unique_ptr<TinyDisk> disk;
    ScratchDir plain;
    if (row.diskPages > 0) disk = std::make_unique<TinyDisk>(row.diskPages);
    if (disk != nullptr && SkipRow(row.what, disk->Missing())) continue;
    SCOPED_TRACE(row.what);
    const ScratchDir& dir = disk != nullptr ? disk->dir() : plain;
    std::vector<std::string> tics = TwoTics(dir);
    NorkelCall call = {.dir = dir.path()};
    if (row.fileSizeLimit > 0)
      call.wrapper = {"prlimit", "--fsize=" + std::to_string(row.fileSizeLimit)};
    RunResult r = RunNorkel(call);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(dir.Read(tics[0]), BigTic());
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
    EXPECT_EQ(dir.Read(tics[1]), "AREA X\r\n") << "the run went on with the next file";
    EXPECT_NE(r.err.find(StatusLine(tics[0]) + "\r" + kSquare +
                         " Cannot write NORKEL.TM! (error 101)\r\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Cannot rename"), std::string::npos);
  }
}

struct StraceFault {
  const char* what;
  std::vector<std::string> strace;
  int status;               // exit status
  bool tempLeft;            // NORKEL.TM! is still there, holding the new text
  std::string console;      // after the status line
  bool replaced = false;    // the TIC file holds its new text
  std::string report = "";  // when given, the report lines a run with --log=- writes
  mode_t ticMode = 0644;
  mode_t umask = 022;  // the run's
};

// Host calls made to fail: none ends the run. A data file out of descriptors
// or denied is in limits_test.cpp, a rename refused in
// process_tic_file_test.cpp.
TEST(Faults, InjectedHostFailures) {
  NEEDS(StraceMissing());
  const std::string oldText = "FILE A.ZIP\r\nCRC 1\r\n", newText = "FILE A.ZIP\r\nCRC CBF43926\r\n";
  const std::string cannotWrite =
      " -> A.ZIP\r\r" + kSquare + " Cannot write NORKEL.TM! (error 162)\r\n";
  const StraceFault faults[] = {
      {"read error on the TIC file",
       {"-P", "T.TIC", "-e", "inject=read:error=EIO"},
       162,
       false,
       "\r" + kSquare + " Cannot read T.TIC (error 162)\r\n"},
      {"read error on the data file",
       {"-P", "A.ZIP", "-e", "inject=read:error=EIO"},
       162,
       false,
       " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 162)\r\n"},
      // The TIC file is let go only once its replacement is done.
      {"closing the TIC file fails",
       {"-P", "T.TIC", "-e", "inject=close:error=EIO"},
       0,
       false,
       " -> A.ZIP\r",
       true},
      // Nothing was written to it.
      {"closing the data file fails",
       {"-P", "A.ZIP", "-e", "inject=close:error=EIO"},
       0,
       false,
       " -> A.ZIP\r",
       true},
      {"NORKEL.TM! cannot be created",
       {"-P", "NORKEL.TM!", "-e", "inject=openat:error=EROFS"},
       150,
       false,
       " -> A.ZIP\r\r" + kSquare + " Cannot create NORKEL.TM! (error 150)\r\n"},
      {"NORKEL.TM! cannot be created: the disk is full",
       {"-P", "NORKEL.TM!", "-e", "inject=openat:error=ENOSPC"},
       101,
       false,
       " -> A.ZIP\r\r" + kSquare + " Cannot create NORKEL.TM! (error 101)\r\n"},
      // "@" stands for the scratch directory: strace matches a descriptor by
      // its whole path.
      {"writing NORKEL.TM! fails",
       {"-P", "@NORKEL.TM!", "-e", "inject=write:error=EIO"},
       162,
       false,
       cannotWrite},
      {"flush of NORKEL.TM! fails", {"-e", "inject=fsync:error=EIO"}, 162, false, cannotWrite},
      // The first flush is NORKEL.TM!'s, the second the directory's.
      {"flush of the directory fails",
       {"-e", "inject=fsync:error=EIO:when=2"},
       162,
       false,
       " -> A.ZIP\r\r" + kSquare + " Cannot flush this directory (error 162)\r\n",
       true,
       "T.TIC: FIXED A.ZIP CBF43926 (old 1)\n.: FAILED Cannot flush this directory (error 162)\n"},
      // Made under a umask that takes the group's and others' bits, the new
      // file would grant less than the TIC file did.
      {"the mode cannot be given",
       {"-e", "inject=fchmod:error=EPERM"},
       5,
       false,
       " -> A.ZIP\r\r" + kSquare + " Cannot write NORKEL.TM! (error 005)\r\n",
       false,
       "",
       0644,
       077},
      // What is left of it is private again.
      {"flush fails, then the erase of NORKEL.TM! fails",
       {"-e", "inject=fsync:error=EIO", "-e", "inject=unlink,unlinkat:error=EIO"},
       162,
       true,
       cannotWrite},
  };
  for (const StraceFault& f : faults) {
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("T.TIC", oldText);
    ASSERT_EQ(chmod(dir.Join("T.TIC").c_str(), f.ticMode), 0);
    std::vector<std::string> options = f.strace;
    for (std::string& o : options) {
      if (o[0] == '@') o = std::filesystem::canonical(dir.path()).string() + "/" + o.substr(1);
    }
    NorkelCall call = {.dir = dir.path(), .wrapper = UnderStrace(options)};
    call.setup.umask = f.umask;
    if (!f.report.empty()) call.args = {"--log=-"};
    RunResult r = RunNorkel(call);
    EXPECT_EQ(r.status, f.status) << f.what;
    EXPECT_EQ(dir.Read("T.TIC"), f.replaced ? newText : oldText) << f.what;
    EXPECT_EQ(r.out, f.report) << f.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), kStatus + f.console + kClosingLines) << f.what;
    if (f.tempLeft) {
      EXPECT_TRUE(dir.Exists("NORKEL.TM!") && dir.Read("NORKEL.TM!") == newText) << f.what;
      struct stat st;
      EXPECT_TRUE(stat(dir.Join("NORKEL.TM!").c_str(), &st) == 0 && (st.st_mode & 077) == 0)
          << f.what << ": what is left is private";
    } else {
      EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << f.what;
    }
  }
}

}  // namespace
