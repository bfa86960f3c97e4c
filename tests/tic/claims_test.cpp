// The sender's claims, end to end: a CRC line that names a copy the mailer
// stored under another name is kept, with its TIC file, and so is a TIC file
// whose payload would be one of the run's own files. Each is checked, then
// run twice, and must stay as it came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/norkel_run.h"
#include "support/rewrite_model.h"

namespace {

// Payloads of 3000 bytes: the one lying under the name, and the sender's.
const std::string kOld(3000, 'o');
const std::string kNew(3000, 'n');
const std::string kOther(3000, 'x');
const std::string kShort(2000, 'n');

std::string Hex(const std::string& bytes) {
  char digits[9];
  snprintf(digits, sizeof digits, "%08X", BitwiseCrc(bytes));
  return digits;
}

struct CopyRow {
  const char* what;
  std::map<std::string, std::string> files;
  std::string tic;
  std::vector<std::string> options;  // besides --log=- or --check
  std::string line;                  // the report line's verdict, in a run and a check
  std::string console;               // the status line after "Found: T.TIC"
};

std::vector<CopyRow> CopyRows() {
  const std::string sender = "Crc " + Hex(kNew) + "\r\n";
  const std::string renamed = " (renamed copy!)\r\n";
  return {
      {"NAME.1, with a Size line",
       {{"NODELIST.Z23", kOld}, {"NODELIST.Z23.1", kNew}},
       "Area NODES\r\nFile NODELIST.Z23\r\nSize 3000\r\n" + sender,
       {},
       "RENAMED NODELIST.Z23 NODELIST.Z23.1",
       " -> NODELIST.Z23" + renamed},
      {"NAME.17 after a NAME.1 of another CRC, without a Size line",
       {{"NODELIST.Z23", kOld}, {"NODELIST.Z23.1", kOther}, {"NODELIST.Z23.17", kNew}},
       "File NODELIST.Z23\r\n" + sender + "File OTHER.ZIP\r\n",
       {},
       "RENAMED NODELIST.Z23 NODELIST.Z23.17",
       " -> NODELIST.Z23" + renamed + " -> OTHER.ZIP\r"},
      {"the extension's last character, in another letter case",
       {{"NODEDIFF.A34", kOld}, {"nodediff.a3z", kNew}},
       "File NODEDIFF.A34\r\nSize 3000\r\n" + sender,
       {},
       "RENAMED NODEDIFF.A34 nodediff.a3z",
       " -> NODEDIFF.A34" + renamed},
      {"the extension's last two characters",
       {{"NODEDIFF.A34", kOld}, {"NODEDIFF.A00", kNew}},
       "File NODEDIFF.A34\n" + sender,
       {},
       "RENAMED NODEDIFF.A34 NODEDIFF.A00",
       " -> NODEDIFF.A34" + renamed},
      {"in a subfolder named in another letter case",
       {{"in/NODEDIFF.A34", kOld}, {"in/NODEDIFF.A34.1", kNew}},
       "File IN/NODEDIFF.A34\r\n" + sender,
       {},
       "RENAMED IN/NODEDIFF.A34 IN/NODEDIFF.A34.1",
       " -> IN/NODEDIFF.A34" + renamed},
      {"with --fix-size, the named file of another size",
       {{"NODELIST.Z23", kShort}, {"NODELIST.Z23.1", kNew}},
       "File NODELIST.Z23\r\nSize 3000\r\n" + sender,
       {"--fix-size"},
       "RENAMED NODELIST.Z23 NODELIST.Z23.1",
       " -> NODELIST.Z23" + renamed},
      {"without --fix-size the same is of another size",
       {{"NODELIST.Z23", kShort}, {"NODELIST.Z23.1", kNew}},
       "File NODELIST.Z23\r\nSize 3000\r\n" + sender,
       {},
       "SIZE NODELIST.Z23 2000 (TIC says 3000)",
       " -> NODELIST.Z23 (size differs!)\r\n"},
      {"a copy of another CRC",
       {{"NODELIST.Z23", kOld}, {"NODELIST.Z23.1", kOther}},
       "File NODELIST.Z23\r\n" + sender,
       {},
       "FIXED NODELIST.Z23 " + Hex(kOld) + " (old " + Hex(kNew) + ")",
       " -> NODELIST.Z23\r"},
      {"a copy of the claimed CRC but another size than the Size line",
       {{"NODELIST.Z23", kOld}, {"NODELIST.Z23.1", kShort}},
       "File NODELIST.Z23\r\nSize 3000\r\nCrc " + Hex(kShort) + "\r\n",
       {},
       "FIXED NODELIST.Z23 " + Hex(kOld) + " (old " + Hex(kShort) + ")",
       " -> NODELIST.Z23\r"},
  };
}

TEST(Claims, ACrcLineThatNamesARenamedCopyIsKept) {
  for (const CopyRow& row : CopyRows()) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    dir.MakeDir("in");
    dir.Write("OTHER.ZIP", "x");
    for (const auto& [name, bytes] : row.files) dir.Write(name, bytes);
    dir.Write("T.TIC", row.tic);
    const bool kept = row.line.rfind("FIXED", 0) != 0;
    if (row.options.empty()) {
      const ModelRewrite model =
          ModelOfRewrite(row.tic, LookupIn(dir.path()), CopiesIn(dir.path()));
      EXPECT_EQ(model.verdict, row.line) << "README's rules";
      EXPECT_EQ(model.console, row.console) << "README's rules";
    }

    std::vector<std::string> args = row.options;
    args.push_back("--check");
    RunResult check = RunNorkel({.dir = dir.path(), .args = args});
    std::string checkLine = row.line;
    if (!kept) checkLine.replace(0, 5, "WRONG");
    EXPECT_EQ(check.out, "T.TIC: " + checkLine + "\n");
    EXPECT_EQ(check.status, kept ? 0 : 65);

    args.back() = "--log=-";
    for (int run = 0; run < 2 && kept; ++run) {
      RunResult r = RunNorkel({.dir = dir.path(), .args = args});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "T.TIC: " + row.line + "\n") << "run " << run;
      EXPECT_EQ(ConsoleAfterBanner(r.err), StatusLine("T.TIC") + row.console + kClosingLines);
      EXPECT_EQ(dir.Read("T.TIC"), row.tic) << "run " << run;
    }
    if (kept) {
      args.back() = "-q";
      RunResult quiet = RunNorkel({.dir = dir.path(), .args = args});
      EXPECT_EQ(quiet.status, 0);
      EXPECT_EQ(quiet.err, "");
    }
    EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  }
}

// A FILE line that leads to a TIC file the listing holds, itself or another,
// or to the run's work file, finds no file: the TIC file waits for its
// payload and settles, and no TIC file is read as a payload.
TEST(Claims, TheRunsOwnFilesAreNoPayloads) {
  struct Row {
    const char* what;
    std::map<std::string, std::string> files;  // the TIC files first among them
    std::string lines;                         // the report lines, in listing order aside
  };
  const Row rows[] = {
      {"a TIC file naming itself",
       {{"A.TIC", "File A.TIC\r\nCrc 1\r\n"}},
       "A.TIC: MISSING A.TIC\n"},
      {"one naming another, in another letter case",
       {{"A.TIC", "File b.tic\r\nCrc 1\r\n"}, {"B.TIC", "File A.TIC\r\n"}},
       "A.TIC: MISSING b.tic\nB.TIC: MISSING A.TIC\n"},
      {"one naming the work file an earlier run left",
       {{"A.TIC", "File NORKEL.TM!\r\nCrc 1\r\n"}, {"NORKEL.TM!", "FILE X\r\nCRC 1\r\n"}},
       "A.TIC: MISSING NORKEL.TM!\n"},
      {"one naming a TIC file in a folder, which is a payload",
       {{"A.TIC", "File sub/S.TIC\r\nCrc 1\r\n"}, {"sub/S.TIC", "123456789"}},
       "A.TIC: FIXED sub/S.TIC CBF43926 (old 1)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    dir.MakeDir("sub");
    for (const auto& [name, bytes] : row.files) dir.Write(name, bytes);
    const bool fixed = row.lines.find("FIXED") != std::string::npos;
    RunResult check = RunNorkel({.dir = dir.path(), .args = {"--check"}});
    EXPECT_EQ(check.status, fixed ? 65 : 0);
    for (int run = 0; run < 2; ++run) {
      RunResult r = RunNorkel({.dir = dir.path(), .args = {"--log=-"}});
      EXPECT_EQ(r.status, 0);
      std::string out = r.out;
      if (run == 0 || !fixed) {
        // Two lines come in the order of the listing: sorted for the table.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < out.size();) {
          const std::size_t end = out.find('\n', at) + 1;
          lines.push_back(out.substr(at, end - at));
          at = end;
        }
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) sorted += line;
        EXPECT_EQ(sorted, row.lines) << "run " << run;
      } else {
        EXPECT_EQ(out, "") << "settled";
      }
      for (const auto& [name, bytes] : row.files) {
        if (!fixed || name != "A.TIC") {
          EXPECT_EQ(dir.Read(name), bytes) << name;
        }
      }
    }
  }
}

}  // namespace
