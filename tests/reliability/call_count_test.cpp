// Hostile TIC files cost a run what a plain one costs, counted in calls
// rather than seconds: a missing payload ends the lookups of its TIC, the
// directory is listed for the letter-case lookup once in a run however many
// names miss, and a payload named many times is read once, or, named in
// turn with many others, opened once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/rewrite_model.h"
#include "support/traced_run.h"

namespace {

// Open calls as strace shows them on this host and under an emulator.
const std::vector<std::string> kOpens = {"open", "openat", "openat2"};

constexpr int kInboundEntries = 20000;

std::string Numbered(const char* pattern, int n) {
  char name[32];
  snprintf(name, sizeof name, pattern, n);
  return name;
}

struct HostileRow {
  const char* what;
  std::map<std::string, std::string> tics;  // name -> text
  std::string missing;  // a text every missing data name holds, and no other name
  int missingOpens;     // opens of such names
};

// One TIC of 1,000 copies of one missing name, then a name that is there.
HostileRow OneTicOfMissingNames() {
  HostileRow row{"one TIC file of 1,000 missing names", {}, "NOPE", 1};
  std::string text = "Area X\r\n";
  for (int i = 0; i < 1000; ++i) text += "File NOPE\r\n";
  row.tics["T.TIC"] = text + "File A.ZIP\r\nCrc 1\r\n";
  return row;
}

// 1,000 TIC files whose payloads are still to come, each naming one that is
// there after its missing one.
HostileRow ManyTicsOfMissingPayloads() {
  HostileRow row{"1,000 TIC files each naming a missing payload", {}, "GONE", 1000};
  for (int i = 0; i < 1000; ++i)
    row.tics[Numbered("T%04d.TIC", i)] =
        "Area X\r\nFile " + Numbered("GONE%04d.ZIP", i) + "\r\nFile A.ZIP\r\nCrc 1\r\n";
  return row;
}

// The console of a TIC file whose names are all missing but A.ZIP.
std::string ShownFor(const std::string& tic, const std::string& text) {
  std::string shown = StatusLine(tic);
  bool missing = false;
  for (std::size_t at = text.find("File "); at != std::string::npos;
       at = text.find("File ", at + 1)) {
    const std::string name = text.substr(at + 5, text.find('\r', at) - at - 5);
    const bool first = !missing && name != "A.ZIP";
    missing = missing || first;
    shown += " -> " + name + (first ? " (not found!)\r\n" : "\r");
  }
  return shown;
}

// An inbound of 20,000 entries, made once: names of one empty file (cheaper
// to make and take away than as many files), and A.ZIP.
class HostileCounts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    inbound_ = new ScratchDir;
    inbound_->Write("A.ZIP", "123456789");
    inbound_->Write("F00000", "");
    for (int i = 1; i < kInboundEntries; ++i) {
      const std::string name = inbound_->Join(Numbered("F%05d", i));
      // Where a file may have fewer links, the rest are files of their own.
      if (link(inbound_->Join("F00000").c_str(), name.c_str()) != 0) WriteWholeFile(name, "");
    }
  }
  static void TearDownTestSuite() {
    delete inbound_;
    inbound_ = nullptr;
  }
  static ScratchDir* inbound_;
};

ScratchDir* HostileCounts::inbound_ = nullptr;

TEST_F(HostileCounts, MissingNamesCostOneListingAndOneOpenEach) {
  NEEDS(StraceMissing());
  const ScratchDir& dir = *inbound_;
  for (const HostileRow& row : {OneTicOfMissingNames(), ManyTicsOfMissingPayloads()}) {
    std::set<std::string> names;
    for (const auto& [name, text] : row.tics) {
      dir.Write(name, text);
      names.insert(name);
    }
    TracedRun run({.dir = dir.path()}, "open,openat,openat2,getdents64");
    RunResult r = run.Finish();
    const std::string calls = run.Log();

    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
    std::string console;
    for (const std::string& name : InDirectoryOrder(dir, names))
      console += ShownFor(name, row.tics.at(name));
    EXPECT_EQ(ConsoleAfterBanner(r.err), Wrapped(console) + kClosingLines) << row.what;
    for (const auto& [name, text] : row.tics) {
      EXPECT_EQ(dir.Read(name), text) << row.what << ": " << name << " is kept as it is";
    }
    EXPECT_FALSE(dir.Exists("NORKEL.TM!")) << row.what;

    // The run's one handle of the directory serves the lock, the search for
    // TIC files and the letter-case index; the last two list it once each.
    EXPECT_EQ(CountCalls(calls, kOpens, {"\".\"", "O_DIRECTORY"}) +
                  CountCalls(calls, kOpens, {"\"" + dir.path() + "\"", "O_DIRECTORY"}),
              1)
        << row.what;
    EXPECT_EQ(CountCalls(calls, {"getdents64"}, {"<" + dir.path() + ">", ") = 0"}), 2)
        << row.what << ": listings to their end, the search's and the index's";
    EXPECT_EQ(CountCalls(calls, kOpens, {row.missing}), row.missingOpens)
        << row.what << ": each missing name is tried once";
    EXPECT_EQ(CountCalls(calls, kOpens, {"\"A.ZIP\""}), 0)
        << row.what << ": no name after a missing one is opened";

    for (const std::string& name : names) unlink(dir.Join(name).c_str());
  }
}

// CRC-32 of 64 MiB of zero bytes (as zlib computes it).
constexpr off_t kLargeSize = off_t{64} << 20;
const std::string kLargeCrc = "B2EB30ED";

// A payload named again is known by its name, and named in another spelling
// by the file itself (device, inode, size and times): not read again.
TEST(HostileCountsLarge, APayloadNamedTwentyTimesIsReadOnce) {
  NEEDS(StraceMissing());
  const struct {
    const char* what;
    std::vector<std::string> spellings;  // taken in turn by the 20 FILE lines
    bool openedOnce;  // a spelling that is no name on disk is looked up again each time
  } rows[] = {
      {"one name", {"BIG.DAT"}, true},
      {"two spellings of it", {"BIG.DAT", "big.dat"}, false},
  };
  for (const auto& row : rows) {
    ScratchDir dir;
    dir.Write("BIG.DAT", "");
    ASSERT_EQ(truncate(dir.Join("BIG.DAT").c_str(), kLargeSize), 0);
    std::string text = "Area X\r\n", rewritten = text, console = StatusLine("T.TIC");
    for (std::size_t i = 0; i < 20; ++i) {
      const std::string& name = row.spellings[i % row.spellings.size()];
      text += "File " + name + "\r\nCrc 1\r\n";
      rewritten += "File " + name + "\r\nCRC " + kLargeCrc + "\r\n";
      console += " -> " + name + "\r";
    }
    dir.Write("T.TIC", text);
    TracedRun run({.dir = dir.path()}, "open,openat,openat2,read");
    RunResult r = run.Finish();

    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(ConsoleAfterBanner(r.err), console + kClosingLines) << row.what;
    EXPECT_EQ(dir.Read("T.TIC"), rewritten) << row.what;
    const std::string calls = run.Log();
    if (row.openedOnce) {
      EXPECT_EQ(CountCalls(calls, kOpens, {"\"BIG.DAT\""}), 1) << row.what;
    }
    std::uint64_t bytesRead = 0;
    std::istringstream lines(calls);
    for (std::string line; std::getline(lines, line);) {
      if (CountCalls(line, {"read"}, {"/BIG.DAT>"}) == 1)
        bytesRead += std::stoull(line.substr(line.rfind("= ") + 2));
    }
    EXPECT_EQ(bytesRead, static_cast<std::uint64_t>(kLargeSize)) << row.what << ": its bytes, once";
  }
}

// Where the file system's times carry parts of a second, a payload's CRC
// stays known after the memo lets the file go: 33 payloads named in turn,
// one more than the memo holds open, are each opened once, from one TIC file
// of 990 FILE lines and from 40 TIC files that name them all.
TEST(HostileCountsRotation, PayloadsNamedInTurnAreOpenedOnce) {
  NEEDS(StraceMissing());
  constexpr int kPayloads = 33;
  const struct {
    const char* what;
    int tics, linesPerTic;
  } rows[] = {{"one TIC file of 990 FILE lines", 1, 990}, {"40 TIC files of 33", 40, kPayloads}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    for (int i = 0; i < kPayloads; ++i) dir.Write(Numbered("P%02d.ZIP", i), Numbered("%d", i));
    struct stat st = StatOf(dir.Join("P00.ZIP"));
    if (st.st_ctim.tv_nsec == 0) GTEST_SKIP() << "the scratch directory's times are whole seconds";
    for (int t = 0; t < row.tics; ++t) {
      std::string text = "Area X\r\n";
      for (int line = 0; line < row.linesPerTic; ++line)
        text += "File " + Numbered("P%02d.ZIP", (t + line) % kPayloads) + "\r\nCrc 1\r\n";
      dir.Write(Numbered("T%02d.TIC", t), text);
    }
    TracedRun run({.dir = dir.path(), .args = {"-q"}}, "open,openat,openat2");
    RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string calls = run.Log();
    for (int i = 0; i < kPayloads; ++i) {
      EXPECT_EQ(CountCalls(calls, kOpens, {"\"" + Numbered("P%02d.ZIP", i) + "\""}), 1)
          << Numbered("P%02d.ZIP", i);
    }
  }
}

// The calls a TIC file that is right already costs, beyond the console's
// writes (none under -q): its open, lease, stat, read and close, and its
// payload's (named in its own case) open, stat, lease taken and given up
// (which tells whether another program is writing it), read, stat by name
// after the read, and close. Told from the difference between a run over 20
// such files and one over 10.
// What one TIC file costs, counted as the difference between runs over 10
// and 20 of them: a right one at most 12 calls, one to rewrite at most 24,
// with every check the manual page promises (the lease, the TIC file looked
// at after the flush, the name NORKEL.TM! held to the file written). A quiet
// run without a log writes nothing else.
TEST(CallsPerTic, ARightTicFileCostsTwelveCallsAndOneToRewriteTwentyFour) {
  NEEDS(StraceMissing());
  struct Kind {
    const char* what;
    bool right;
    int most, least;
  } kinds[] = {
      // At least the opens, reads and closes of the TIC file and its payload,
      // so that the log's lines were counted at all.
      {"right", true, 12, 6},
      // And the create, write, flush and rename of NORKEL.TM!.
      {"to rewrite", false, 24, 10},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    int calls[2] = {0, 0};
    for (int set = 0; set < 2; ++set) {
      ScratchDir dir;
      const int count = set == 0 ? 10 : 20;
      for (int i = 0; i < count; ++i) {
        const std::string payload = Numbered("D%02d", i);
        dir.Write(payload + ".ZIP", payload);
        char crc[9];
        snprintf(crc, sizeof crc, "%08X", kind.right ? BitwiseCrc(payload) : 0u);
        dir.Write(Numbered("T%02d.TIC", i), "File " + payload + ".ZIP\r\nCRC " + crc + "\r\n");
      }
      TracedRun run({.dir = dir.path(), .args = {"-q"}}, "all");
      RunResult r = run.Finish();
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      std::istringstream lines(run.Log());
      for (std::string line; std::getline(lines, line);) {
        // A call's line, not a signal's or the exit's, nor one of memory (a
        // sanitizer's allocator makes its own).
        if (line.find('(') != std::string::npos && line.find("---") == std::string::npos &&
            line.find("+++") == std::string::npos &&
            CountCalls(line, {"mmap", "munmap", "mremap", "madvise", "mprotect", "brk"}) == 0)
          ++calls[set];
      }
    }
    const int perTic = (calls[1] - calls[0]) / 10;
    std::cout << "calls per TIC file " << kind.what << ": " << perTic << "\n";
    // At most: an emulator may make some of them as one call of its own.
    EXPECT_LE(perTic, kind.most);
    EXPECT_GE(perTic, kind.least);
  }
}

}  // namespace
