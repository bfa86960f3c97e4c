// The rewrite of TIC files, end to end: the built binary in scratch
// directories without a controlling terminal. CRC values come from the
// published check value or from python3's zlib, never from our own code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/python_crc.h"
#include "support/traced_run.h"

namespace {

const std::string kStatus = StatusLine("T.TIC");
const std::string kOldTic = "FILE A.ZIP\r\nCRC 1\r\n";
const std::string kNewTic = "FILE A.ZIP\r\nCRC CBF43926\r\n";

// Data files every case can name: A.ZIP holds the check value's nine digits.
void AddDataFiles(const ScratchDir& dir) {
  dir.Write("A.ZIP", "123456789");                // CBF43926
  dir.Write("EMPTY.ZIP", "");                     // 0
  dir.Write("LZ.ZIP", "lz16");                    // 0035E80A: eight digits, leading zeros kept
  dir.Write(std::string(250, 'n'), "123456789");  // what a cut-off name would find
  dir.Write("SP.ZIP  ", "123456789");             // a name with trailing spaces
  dir.MakeDir("sub");
  dir.Write("sub/B.ZIP", "123456789");
}

TEST(ProcessTicFile, LineRules) {
  const std::string x589(589, 'x'), d595(595, 'd');
  struct Case {
    const char* what;
    std::string tic, rewritten, console;
  } cases[] = {
      {"CRC lines anywhere", "CRC 1\r\nAREA X\r\ncrc 2\r\n", "AREA X\r\n", ""},
      {"FILE and its old CRC", "FILE A.ZIP\r\nCRC 12345678\r\nDESC d\r\n",
       "FILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n", " -> A.ZIP\r"},
      {"several FILE lines, one file twice", "FILE A.ZIP\r\nFILE LZ.ZIP\r\nFILE A.ZIP\r\n",
       "FILE A.ZIP\r\nCRC CBF43926\r\nFILE LZ.ZIP\r\nCRC 0035E80A\r\nFILE A.ZIP\r\nCRC "
       "CBF43926\r\n",
       " -> A.ZIP\r -> LZ.ZIP\r -> A.ZIP\r"},
      {"keys in any case", "file A.ZIP\r\nCrc 1\r\nFiLe A.ZIP\r\ncRC 2\r\n",
       "file A.ZIP\r\nCRC CBF43926\r\nFiLe A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r -> A.ZIP\r"},
      {"longer keys are ordinary", "CRC32 1\r\nCRCS 2\r\nFILES A.ZIP\r\nXFILE A.ZIP\r\n",
       "CRC32 1\r\nCRCS 2\r\nFILES A.ZIP\r\nXFILE A.ZIP\r\n", ""},
      {"leading spaces", "   CRC 5\r\n  FILE A.ZIP\r\n", "  FILE A.ZIP\r\nCRC CBF43926\r\n",
       " -> A.ZIP\r"},
      {"a tab separates words", "FILE\tA.ZIP\r\nCRC\t5\r\n", "FILE\tA.ZIP\r\nCRC CBF43926\r\n",
       " -> A.ZIP\r"},
      {"a CRC key followed only by blanks", "CRC \t \r\nAREA X\r\n", "AREA X\r\n", ""},
      {"a FILE key followed only by blanks names no file", "FILE \t\r\nCRC 1\r\n",
       "FILE \t\r\nCRC 1\r\n", " ->  (not found!)\r\n"},
      // SP.ZIP with two spaces is there; SP.ZIP is not.
      {"blanks after the name are not part of it", "FILE SP.ZIP  \r\nCRC 1\r\n",
       "FILE SP.ZIP  \r\nCRC 1\r\n", " -> SP.ZIP (not found!)\r\n"},
      {"blanks after a name that is there", "FILE A.ZIP \t\r\n",
       "FILE A.ZIP \t\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"further words after the name", "FILE A.ZIP is the check file\r\n",
       "FILE A.ZIP is the check file\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"a name with directories", "FILE sub/B.ZIP\r\n", "FILE sub/B.ZIP\r\nCRC CBF43926\r\n",
       " -> sub/B.ZIP\r"},
      {"an empty data file", "FILE EMPTY.ZIP\r\n", "FILE EMPTY.ZIP\r\nCRC 00000000\r\n",
       " -> EMPTY.ZIP\r"},
      // A payload still to come: the sender's CRC line stays for the tosser to check.
      {"a missing data file", "FILE NOPE.ZIP\r\nCrc 1\r\n", "FILE NOPE.ZIP\r\nCrc 1\r\n",
       " -> NOPE.ZIP (not found!)\r\n"},
      {"a missing data file beside a present one", "FILE A.ZIP\r\nFILE NOPE.ZIP\r\nFILE LZ.ZIP\r\n",
       "FILE A.ZIP\r\nFILE NOPE.ZIP\r\nFILE LZ.ZIP\r\n",
       " -> A.ZIP\r -> NOPE.ZIP (not found!)\r\n -> LZ.ZIP\r"},
      {"FILE without a name", "FILE\r\n", "FILE\r\n", " ->  (not found!)\r\n"},
      {"a name holding NUL", std::string("FILE A\0.ZIP\r\n", 13),
       std::string("FILE A\0.ZIP\r\n", 13), " -> A .ZIP (not found!)\r\n"},
      {"an absolute name", "FILE /etc/passwd\r\nCRC 1\r\n", "FILE /etc/passwd\r\nCRC 1\r\n",
       " -> /etc/passwd (not found!)\r\n"},
      {"a name climbing out", "FILE ../x\r\n", "FILE ../x\r\n", " -> ../x (not found!)\r\n"},
      {"a name climbing back in", "FILE sub/../A.ZIP\r\n", "FILE sub/../A.ZIP\r\nCRC CBF43926\r\n",
       " -> sub/../A.ZIP\r"},
      // After a missing payload the TIC is kept: later names are only shown.
      {"names after a missing one are not looked up", "FILE NOPE\r\nFILE A.ZIP\r\nFILE ../x\r\n",
       "FILE NOPE\r\nFILE A.ZIP\r\nFILE ../x\r\n",
       " -> NOPE (not found!)\r\n -> A.ZIP\r -> ../x\r"},
      {"a name longer than 255 bytes", "FILE " + std::string(260, 'n') + "\r\n",
       "FILE " + std::string(260, 'n') + "\r\n",
       " -> " + std::string(255, 'n') + " (not found!)\r\n"},
      {"a name of 250 bytes and blanks past the first 255",
       "FILE " + std::string(250, 'n') + "   \r\n",
       "FILE " + std::string(250, 'n') + "   \r\nCRC CBF43926\r\n",
       " -> " + std::string(250, 'n') + "\r"},
      {"a CRC line after a piece of blanks", std::string(300, ' ') + "CRC 12345678\r\nAREA X\r\n",
       "AREA X\r\n", ""},
      {"a FILE line after a piece of blanks", std::string(300, ' ') + "File A.ZIP\r\n",
       std::string(300, ' ') + "File A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"a name and, far behind it, more words", "File A.ZIP" + std::string(250, ' ') + "Y\r\n",
       "File A.ZIP" + std::string(250, ' ') + "Y\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"a name that ends where the first 255 bytes end",
       "FILE " + std::string(250, 'n') + " more\r\n",
       "FILE " + std::string(250, 'n') + " more\r\nCRC CBF43926\r\n",
       " -> " + std::string(250, 'n') + "\r"},
      {"mixed line ends, last line without end", "A\rB\r\nC\nD\r\r\nE\n\rF",
       "A\r\nB\r\nC\r\nD\r\n\r\nE\r\n\r\nF\r\n", ""},
      {"already right: kept as it is", "AREA X\r\nFILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n",
       "AREA X\r\nFILE A.ZIP\r\nCRC CBF43926\r\nDESC d\r\n", " -> A.ZIP\r"},
      {"right but for its short CRC form", "FILE LZ.ZIP\r\nCRC 35E80A\r\n",
       "FILE LZ.ZIP\r\nCRC 0035E80A\r\n", " -> LZ.ZIP\r"},
      {"0x1A ends the text", "AREA X\r\nDESC y\x1a rest\r\nFILE A.ZIP\r\n", "AREA X\r\nDESC y\r\n",
       ""},
      {"0x1A first",
       "\x1a"
       "FILE A.ZIP\r\n",
       "", ""},
      {"an empty TIC file", "", "", ""},
      {"LF-only file", "Area X\nFile A.ZIP\nCrc 1\n", "Area X\r\nFile A.ZIP\r\nCRC CBF43926\r\n",
       " -> A.ZIP\r"},
      {"LF-only file beginning with a CRC line", "Crc 1234\nFile A.ZIP\nDesc d\n",
       "File A.ZIP\r\nCRC CBF43926\r\nDesc d\r\n", " -> A.ZIP\r"},
      {"CR-only file", "File A.ZIP\rCrc 1\rDesc d\r", "File A.ZIP\r\nCRC CBF43926\r\nDesc d\r\n",
       " -> A.ZIP\r"},
      {"a 600-byte line", "DESC " + d595 + "\r\nFILE A.ZIP\r\n",
       "DESC " + d595 + "\r\nFILE A.ZIP\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"a 600-byte FILE line", "FILE A.ZIP " + x589 + "\r\n",
       "FILE A.ZIP " + x589 + "\r\nCRC CBF43926\r\n", " -> A.ZIP\r"},
      {"a 600-byte CRC line", "CRC " + std::string(596, '0') + "\r\nAREA X\r\n", "AREA X\r\n", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    AddDataFiles(dir);
    dir.Write("T.TIC", c.tic);
    RunResult r = RunNorkel({.dir = dir.path()});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(dir.Read("T.TIC"), c.rewritten) << c.what;
    std::string console = c.console;
    for (char& ch : console) {
      if (ch == 0) ch = ' ';  // the console shows NUL as a blank
    }
    EXPECT_EQ(ConsoleAfterBanner(r.err), Wrapped(kStatus + console) + kClosingLines) << c.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << c.what;
  }
}

TEST(ProcessTicFile, ReadOnlyDataFileGetsItsTrueCrc) {
  ScratchDir dir;
  AddDataFiles(dir);
  chmod(dir.Join("A.ZIP").c_str(), 0444);
  dir.Write("T.TIC", "FILE A.ZIP\r\n");
  RunResult r = RunNorkel({.dir = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("T.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n");
}

// A TIC file that cannot be replaced keeps its old text, and what NORKEL.TM!
// holds, its new text, stays private for the next rewrite to replace. A
// read-only TIC file is the sysop's choice and leaves the status 0 (and one
// already right needs no rename); any other refusal gives its code.
TEST(ProcessTicFile, RefusedReplacementKeepsTheOldTextAndTheNewPrivate) {
  enum class Refusal { kReadOnlyTic, kStickyInbound, kInjected };
  struct Row {
    const char* what;
    Refusal refusal;
    std::vector<std::string> fault;  // strace's options, for kInjected
    std::string tic;
    int status;
  };
  const Row rows[] = {
      {"a read-only TIC file", Refusal::kReadOnlyTic, {}, kOldTic, 0},
      {"a read-only TIC file already right", Refusal::kReadOnlyTic, {}, kNewTic, 0},
      // In a sticky inbound an ordinary user may not replace another user's
      // TIC file, even where it may write it.
      {"a writable TIC file of root's in a sticky inbound, run as uid 65534",
       Refusal::kStickyInbound,
       {},
       kOldTic,
       5},
      {"the replacing rename fails",
       Refusal::kInjected,
       {"-e", "inject=rename,renameat:error=EIO"},
       kOldTic,
       162},
      {"the replacing rename meets a read-only file system",
       Refusal::kInjected,
       {"-e", "inject=rename,renameat:error=EROFS"},
       kOldTic,
       150},
      {"the erase check of the TIC file fails",
       Refusal::kInjected,
       {"-P", "T.TIC", "-e", "inject=statx:error=EIO"},
       kOldTic,
       162},
  };
  for (const Row& row : rows) {
    if (row.refusal == Refusal::kStickyInbound && SkipRow(row.what, UserMissing(kNobody))) continue;
    if (row.refusal == Refusal::kInjected && SkipRow(row.what, StraceMissing())) continue;
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    dir.Write("A.ZIP", "123456789");
    dir.Write("T.TIC", row.tic);
    NorkelCall call = {.dir = dir.path()};
    if (row.refusal == Refusal::kReadOnlyTic) chmod(dir.Join("T.TIC").c_str(), 0444);
    if (row.refusal == Refusal::kStickyInbound) {
      chmod(dir.path().c_str(), 01777);
      chmod(dir.Join("T.TIC").c_str(), 0666);
      call.user = kNobody;
    }
    if (row.refusal == Refusal::kInjected) call.wrapper = UnderStrace(row.fault);
    struct stat before = {};
    ASSERT_EQ(stat(dir.Join("T.TIC").c_str(), &before), 0);

    RunResult r = RunNorkel(call);

    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("T.TIC"), row.tic);
    struct stat after = {};
    ASSERT_EQ(stat(dir.Join("T.TIC").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    const bool renamed = row.tic == kOldTic;
    EXPECT_EQ(ConsoleAfterBanner(r.err),
              kStatus + " -> A.ZIP\r" +
                  (renamed ? kSquare + " Cannot rename NORKEL.TM! to T.TIC\r\n" : "") +
                  kClosingLines);
    ASSERT_EQ(dir.Exists("NORKEL.TM!"), renamed);
    if (renamed) {
      EXPECT_EQ(dir.Read("NORKEL.TM!"), kNewTic);
      struct stat temp = {};
      ASSERT_EQ(stat(dir.Join("NORKEL.TM!").c_str(), &temp), 0);
      EXPECT_EQ(temp.st_mode & 07777, 0600u) << "left private";
    }
  }
}

// Whatever stands at NORKEL.TM! when a rewrite starts is removed by name and
// never written through; only a directory there stops the rewrite.
TEST(ProcessTicFile, PlantedTemporaryNames) {
  enum Kind { kRegular, kHardLinkToOther, kHardLinkToTic, kSymlink, kFifo, kDevice, kDirectory };
  struct Case {
    const char* what;
    Kind kind;
  } cases[] = {{"an old regular file", kRegular},
               {"a hard link to another file", kHardLinkToOther},
               {"a hard link to the TIC", kHardLinkToTic},
               {"a symbolic link", kSymlink},
               {"a FIFO with a reader", kFifo},
               {"a character device", kDevice},
               {"a directory", kDirectory}};
  for (const Case& c : cases) {
    ScratchDir dir;
    AddDataFiles(dir);
    dir.Write("T.TIC", kOldTic);
    dir.Write("VICTIM", "precious");
    const std::string temp = dir.Join("NORKEL.TM!");
    int reader = -1;
    switch (c.kind) {
      case kRegular:
        dir.Write("NORKEL.TM!", std::string(5000, 'z'));
        break;
      case kHardLinkToOther:
        link(dir.Join("VICTIM").c_str(), temp.c_str());
        break;
      case kHardLinkToTic:
        link(dir.Join("T.TIC").c_str(), temp.c_str());
        break;
      case kSymlink:
        symlink("VICTIM", temp.c_str());
        break;
      case kFifo:
        mkfifo(temp.c_str(), 0644);
        reader = open(temp.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      case kDevice:
        if (mknod(temp.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 &&
            SkipRow(c.what, "making a device node needs root"))
          continue;
        break;
      case kDirectory:
        MakeDirectory(temp);
        break;
    }
    RunResult r = RunNorkel({.dir = dir.path()});
    EXPECT_EQ(dir.Read("VICTIM"), "precious") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    if (c.kind == kHardLinkToTic) {
      // Taking the link away changed the TIC file's link count and so its
      // change time: the rewrite is left to the next run.
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << c.what;
      EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << c.what;
      r = RunNorkel({.dir = dir.path()});
    }
    if (c.kind == kDirectory) {
      EXPECT_EQ(r.status, 5) << c.what;
      EXPECT_EQ(dir.Read("T.TIC"), kOldTic) << c.what;
      EXPECT_TRUE(std::filesystem::is_directory(temp)) << c.what;
      EXPECT_EQ(
          ConsoleAfterBanner(r.err),
          kStatus + "\r" + kSquare + " Cannot create NORKEL.TM! (error 005)\r\n" + kClosingLines)
          << c.what;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(dir.Read("T.TIC"), kNewTic) << c.what;
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << c.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), kStatus + " -> A.ZIP\r" + kClosingLines) << c.what;
    struct stat st;
    ASSERT_EQ(lstat(dir.Join("T.TIC").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_nlink, 1u) << c.what;
    if (reader >= 0) {
      char b;
      EXPECT_LE(read(reader, &b, 1), 0) << "nothing reached the FIFO's reader";
      close(reader);
    }
  }
}

TEST(ProcessTicFile, TicThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  dir.Write("T.TIC", "CRC 1\r\n");
  RunResult r =
      RunNorkel({.dir = dir.path(),
                 .wrapper = UnderStrace({"-P", "T.TIC", "-e", "inject=openat:error=EACCES"})});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Read("T.TIC"), "CRC 1\r\n");
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
  EXPECT_EQ(ConsoleAfterBanner(r.err),
            kStatus + "\r" + kSquare + " Cannot read T.TIC (error 005)\r\n" + kClosingLines);
}

TEST(ProcessTicFile, AnInterruptDuringTheReplacementWaitsForIt) {
  NEEDS(StraceMissing());
  ScratchDir dir;
  AddDataFiles(dir);
  dir.Write("T.TIC", "FILE A.ZIP\r\nCRC 1\r\n");
  // SIGTERM comes with the check of T.TIC's name, made just before the rename.
  RunResult r =
      RunNorkel({.dir = dir.path(),
                 .wrapper = UnderStrace({"-P", "T.TIC", "-e", "inject=statx:signal=SIGTERM"})});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(dir.Read("T.TIC"), "FILE A.ZIP\r\nCRC CBF43926\r\n")
      << "the replacement was finished first";
  EXPECT_FALSE(dir.Exists("NORKEL.TM!"));
}

// The real TIC files kept beside the project (public sources; see their SOURCES.md).
const std::string kRealTics = std::string(NORKEL_SOURCE_DIR) + "/../shared/fixtures/real-tic";

std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(ProcessTicFile, RealTicFiles) {
  NEEDS(PythonMissing());
  if (!std::filesystem::exists(kRealTics))
    GTEST_SKIP() << "skipped: no " << kRealTics
                 << " here (the shared fixtures are not beside this checkout)";
  for (const char* folder : {"fidogate", "wwiv"}) {
    ScratchDir asStored, crlf;
    std::vector<std::string> tics;
    for (const auto& e : std::filesystem::directory_iterator(kRealTics + "/" + folder)) {
      std::string name = e.path().filename().string();
      std::string bytes = ReadWholeFile(e.path().string());
      bool isTic = name.size() > 4 && name.substr(name.size() - 4) == ".tic";
      asStored.Write(name, bytes);
      crlf.Write(name, isTic ? WithCrLf(bytes) : bytes);
      if (isTic) tics.push_back(name);
    }
    ASSERT_EQ(RunNorkel({.dir = asStored.path()}).status, 0);
    ASSERT_EQ(RunNorkel({.dir = crlf.path()}).status, 0);
    for (const std::string& name : tics) {
      const std::string original = ReadWholeFile(kRealTics + "/" + folder + "/" + name);
      // LF-only as stored, or CR LF: old CRC lines gone, one true CRC line after
      // each FILE line, every line ended by CR LF; a TIC whose payload is
      // missing stays as it is.
      std::string want;
      bool missing = false;
      std::size_t at = 0;
      while (at < original.size()) {
        std::size_t end = original.find('\n', at);
        std::string line = original.substr(at, end - at);
        at = end + 1;
        std::string key = line.substr(0, line.find(' '));
        for (char& ch : key) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        if (key == "CRC") continue;
        want += line + "\r\n";
        if (key == "FILE") {
          std::string path = crlf.Join(line.substr(5));
          if (std::filesystem::exists(path)) {
            want += "CRC " + PythonCrcHex(path) + "\r\n";
          } else {
            missing = true;
          }
        }
      }
      EXPECT_EQ(asStored.Read(name), missing ? original : want) << name << " as stored";
      EXPECT_EQ(crlf.Read(name), missing ? WithCrLf(original) : want) << name << " in CR LF";
      if (name == "test1.tic") {
        EXPECT_NE(want.find("CRC CEC3AEB1\r\n"), std::string::npos);
      }
    }
  }
}

}  // namespace
