// Faults injected into real runs of the binary: a full disk on a tiny tmpfs,
// a file-size limit, and host calls made to fail by strace. After each, the
// TIC file holds its old text or its whole new text, and the run ends as the
// failure rules say.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/tiny_disk.h"
#include "support/traced_run.h"

namespace {

const std::string kStatus = StatusLine("T.TIC");

// A full disk, or a file-size limit, met by a 128-byte write-out of
// NORKEL.TM!: the run ends at once with the fatal report.
void ExpectEndedAtAWriteOut(const ScratchDir& dir, const std::vector<std::string>& tics,
                            const RunResult& r) {
  EXPECT_EQ(r.status, 101);
  EXPECT_TRUE(IsFatalReport(r.out, 101)) << r.out;
  EXPECT_EQ(dir.Read(tics[0]), BigTic());
  EXPECT_EQ(dir.Read(tics[1]), "CRC 1\r\nAREA X\r\n") << "the run ended before the next file";
  EXPECT_EQ(dir.Read("NORKEL.TM!"), NewBigTic().substr(0, 4096)) << "what had been written out";
}

// The same met only by the last part, written at the close: shown, and the
// run goes on.
void ExpectShownAtTheClose(const ScratchDir& dir, const std::vector<std::string>& tics,
                           const RunResult& r) {
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read(tics[0]), BigTic());
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  EXPECT_EQ(dir.Read(tics[1]), "AREA X\r\n") << "the run went on with the next file";
  EXPECT_NE(
      r.err.find(StatusLine(tics[0]) + "\r" + kSquare + " Cannot write NORKEL.TM! (error 101)\r\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Cannot rename"), std::string::npos);
}

TEST(Faults, DiskFullAtA128ByteWriteOutEndsTheRun) {
  TinyDisk disk(3 + 1 + 1);  // the two TIC files, and one page for NORKEL.TM!
  NEEDS(disk.Missing());
  std::vector<std::string> tics = TwoTics(disk.dir());
  ExpectEndedAtAWriteOut(disk.dir(), tics, RunNorkel({.dir = disk.dir().path()}));
}

TEST(Faults, DiskFullOnlyAtTheCloseIsShownAndTheRunGoesOn) {
  TinyDisk disk(3 + 1 + 2);  // NORKEL.TM! holds 8192 bytes: all but the last 50
  NEEDS(disk.Missing());
  std::vector<std::string> tics = TwoTics(disk.dir());
  ExpectShownAtTheClose(disk.dir(), tics, RunNorkel({.dir = disk.dir().path()}));
}

// A file-size limit (ulimit -f) fails the writes past it as a full disk does,
// at the same moments.
RunResult RunWithFileSizeLimit(const ScratchDir& dir, int bytes) {
  return RunNorkel({.dir = dir.path(), .wrapper = {"prlimit", "--fsize=" + std::to_string(bytes)}});
}

TEST(Faults, FileSizeLimitAtA128ByteWriteOutEndsTheRun) {
  ScratchDir dir;
  std::vector<std::string> tics = TwoTics(dir);
  ExpectEndedAtAWriteOut(dir, tics, RunWithFileSizeLimit(dir, 4096));
}

TEST(Faults, FileSizeLimitOnlyAtTheCloseIsShownAndTheRunGoesOn) {
  ScratchDir dir;
  std::vector<std::string> tics = TwoTics(dir);
  ExpectShownAtTheClose(dir, tics, RunWithFileSizeLimit(dir, 8192));  // all but the last 50
}

struct StraceFault {
  const char* what;
  std::vector<std::string> strace;
  int status;             // exit status
  bool fatal;             // the run ended at once with the fatal report
  bool tempLeft;          // NORKEL.TM! is still there, holding the new text
  std::string console;    // after the status line, when the run goes through
  bool replaced = false;  // the TIC file holds its new text
};

TEST(Faults, InjectedHostFailures) {
  NEEDS(StraceMissing());
  const std::string oldText = "FILE A.ZIP\r\nCRC 1\r\n", newText = "FILE A.ZIP\r\nCRC CBF43926\r\n";
  const std::string renameMessage =
      " -> A.ZIP\r" + kSquare + " Cannot rename NORKEL.TM! to T.TIC\r\n";
  const StraceFault faults[] = {
      {"read error on the TIC file",
       {"-P", "T.TIC", "-e", "inject=read:error=EIO"},
       162,
       false,
       false,
       "\r" + kSquare + " Cannot read T.TIC (error 162)\r\n"},
      {"read error on the data file",
       {"-P", "A.ZIP", "-e", "inject=read:error=EIO"},
       162,
       false,
       false,
       " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 162)\r\n"},
      // A payload that is there but cannot be opened is no missing one.
      {"the data file may not be opened",
       {"-P", "A.ZIP", "-e", "inject=openat,openat2:error=EACCES"},
       5,
       false,
       false,
       " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 005)\r\n"},
      {"no descriptor is left for the data file",
       {"-P", "A.ZIP", "-e", "inject=openat,openat2:error=EMFILE"},
       4,
       false,
       false,
       " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 004)\r\n"},
      // The TIC file is let go only once its replacement is done.
      {"closing the TIC file fails",
       {"-P", "T.TIC", "-e", "inject=close:error=EIO"},
       0,
       false,
       false,
       " -> A.ZIP\r",
       true},
      {"closing the data file fails",
       {"-P", "A.ZIP", "-e", "inject=close:error=EIO"},
       162,
       true,
       false,
       ""},
      {"NORKEL.TM! cannot be created",
       {"-P", "NORKEL.TM!", "-e", "inject=openat:error=EROFS"},
       150,
       false,
       false,
       "\r" + kSquare + " Cannot create NORKEL.TM! (error 150)\r\n"},
      {"flush of NORKEL.TM! fails",
       {"-e", "inject=fsync:error=EIO"},
       162,
       false,
       false,
       " -> A.ZIP\r\r" + kSquare + " Cannot write NORKEL.TM! (error 162)\r\n"},
      {"flush fails, then the erase of NORKEL.TM! fails",
       {"-e", "inject=fsync:error=EIO", "-e", "inject=unlink,unlinkat:error=EIO"},
       162,
       true,
       true,
       ""},
      {"the erase check of the TIC file fails",
       {"-P", "T.TIC", "-e", "inject=statx:error=EIO"},
       162,
       false,
       true,
       renameMessage},
      {"the replacing rename fails",
       {"-e", "inject=rename,renameat:error=EROFS"},
       150,
       false,
       true,
       renameMessage},
  };
  for (const StraceFault& f : faults) {
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("T.TIC", oldText);
    RunResult r = RunNorkel({.dir = dir.path(), .wrapper = UnderStrace(f.strace)});
    EXPECT_EQ(r.status, f.status) << f.what;
    EXPECT_EQ(dir.Read("T.TIC"), f.replaced ? newText : oldText) << f.what;
    if (f.fatal) {
      EXPECT_TRUE(IsFatalReport(r.out, f.status)) << f.what << ": " << r.out;
    } else {
      EXPECT_EQ(r.out, "") << f.what;
      EXPECT_EQ(ConsoleAfterBanner(r.err), kStatus + f.console + kClosingLines) << f.what;
    }
    if (f.tempLeft) {
      EXPECT_TRUE(dir.Exists("NORKEL.TM!") && dir.Read("NORKEL.TM!") == newText) << f.what;
      struct stat st;
      EXPECT_TRUE(stat(dir.Join("NORKEL.TM!").c_str(), &st) == 0 && (st.st_mode & 077) == 0)
          << f.what << ": what is left is private";
    } else if (!f.fatal) {
      EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << f.what;
    }
  }
}

}  // namespace
