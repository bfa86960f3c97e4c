// Each outcome a TIC file can have, end to end, against what its row of the
// outcome table says: the report line of a run and of a check, what the
// status line shows behind the name, whether a quiet console shows it,
// whether a check counts it for 65 and what it gives the status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/needs.h"
#include "support/norkel_run.h"

namespace {

enum class Setup { kNone, kCopy, kDataHeld, kTicHeld, kReadOnlyTic, kUnreadableData };

struct Row {
  const char* what;
  Setup setup;
  std::string tic;
  std::string runLine, checkLine;  // the verdicts; "" for no line
  int checkStatus;
  std::string runConsole, checkConsole;  // after "Found: T.TIC"
  std::string quiet;                     // what -q shows
  int runStatus;
};

const Row kRows[] = {
    {"right", Setup::kNone, "FILE A.ZIP\r\nCRC CBF43926\r\n", "", "OK", 0, " -> A.ZIP\r",
     " -> A.ZIP\r", "", 0},
    {"fixed", Setup::kNone, "FILE A.ZIP\r\nCRC 1\r\n", "FIXED A.ZIP CBF43926 (old 1)",
     "WRONG A.ZIP CBF43926 (old 1)", 65, " -> A.ZIP\r", " -> A.ZIP\r", "", 0},
    {"missing", Setup::kNone, "FILE NOPE\r\n", "MISSING NOPE", "MISSING NOPE", 0,
     " -> NOPE (not found!)\r\n", " -> NOPE (not found!)\r\n", "", 0},
    // A.ZIP.1 holds "lz16", CRC-32 0035E80A.
    {"renamed", Setup::kCopy, "FILE A.ZIP\r\nCRC 0035E80A\r\n", "RENAMED A.ZIP A.ZIP.1",
     "RENAMED A.ZIP A.ZIP.1", 0, " -> A.ZIP (renamed copy!)\r\n", " -> A.ZIP (renamed copy!)\r\n",
     "", 0},
    {"size differs", Setup::kNone, "FILE A.ZIP\r\nSIZE 1\r\n", "SIZE A.ZIP 9 (TIC says 1)",
     "SIZE A.ZIP 9 (TIC says 1)", 0, " -> A.ZIP (size differs!)\r\n",
     " -> A.ZIP (size differs!)\r\n", "", 0},
    {"changing", Setup::kDataHeld, "FILE A.ZIP\r\n", "CHANGING A.ZIP", "CHANGING A.ZIP", 0,
     " -> A.ZIP (changing!)\r\n", " -> A.ZIP (changing!)\r\n", "", 0},
    {"busy", Setup::kTicHeld, "FILE A.ZIP\r\nCRC 1\r\n", "", "BUSY", 0, "", "", "", 0},
    {"read-only", Setup::kReadOnlyTic, "FILE A.ZIP\r\nCRC 1\r\n",
     "FAILED Cannot rename NORKEL.TM! to T.TIC", "FAILED Cannot rename NORKEL.TM! to T.TIC", 0,
     " -> A.ZIP\r" + kSquare + " Cannot rename NORKEL.TM! to T.TIC\r\n", " -> A.ZIP\r", "", 0},
    {"failed", Setup::kUnreadableData, "FILE A.ZIP\r\n", "FAILED Cannot read A.ZIP (error 005)",
     "FAILED Cannot read A.ZIP (error 005)", 5,
     " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 005)\r\n",
     " -> A.ZIP\r" + kSquare + " Cannot read A.ZIP (error 005)\r\n",
     "T.TIC: Cannot read A.ZIP (error 005)\n", 5},
};

std::string Line(const std::string& verdict) {
  return verdict.empty() ? "" : "T.TIC: " + verdict + "\n";
}

TEST(Outcomes, EachKindAsItsRowSays) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    if (row.setup == Setup::kUnreadableData && SkipRow(row.what, OrdinaryUserMissing())) continue;
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("T.TIC", row.tic);
    if (row.setup == Setup::kCopy) dir.Write("A.ZIP.1", "lz16");
    if (row.setup == Setup::kReadOnlyTic) {
      ASSERT_EQ(chmod(dir.Join("T.TIC").c_str(), 0444), 0);
    }
    if (row.setup == Setup::kUnreadableData) {
      ASSERT_EQ(chmod(dir.Join("A.ZIP").c_str(), 0), 0);
      OrdinaryUserMayWrite(dir);
    }
    int writer = -1;
    if (row.setup == Setup::kDataHeld || row.setup == Setup::kTicHeld) {
      writer = open(dir.Join(row.setup == Setup::kDataHeld ? "A.ZIP" : "T.TIC").c_str(),
                    O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    }
    const std::optional<unsigned> user =
        row.setup == Setup::kUnreadableData ? OrdinaryUser() : std::nullopt;

    RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check"}, .user = user});
    EXPECT_EQ(check.out, Line(row.checkLine));
    EXPECT_EQ(check.status, row.checkStatus);
    EXPECT_EQ(ConsoleAfterBanner(check.err),
              StatusLine("T.TIC") + row.checkConsole + kClosingLines);
    RunResult quiet = RunNorkel({.dir = dir.path(), .args = {"-q"}, .user = user});
    EXPECT_EQ(quiet.err, row.quiet);
    EXPECT_EQ(quiet.status, row.runStatus);
    // What the quiet run rewrote is as it came again.
    dir.Write("T.TIC", row.tic);
    RunResult run = RunNorkel({.dir = dir.path(), .args = {"--log=-"}, .user = user});
    EXPECT_EQ(run.out, Line(row.runLine));
    EXPECT_EQ(run.status, row.runStatus);
    EXPECT_EQ(ConsoleAfterBanner(run.err), StatusLine("T.TIC") + row.runConsole + kClosingLines);
    if (writer >= 0) close(writer);
  }
}

}  // namespace
