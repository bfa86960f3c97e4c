// Links planted in an inbound by anyone who may write there: a FILE line's
// name is followed through links only as long as it stays inside the
// directory; a name that would leave it is not found, with or without the
// letter-case lookup. The kernel's openat2 resolves the names where it has
// one, the program's own walk where it has not: both give the same results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/needs.h"
#include "support/norkel_run.h"
#include "support/traced_run.h"

namespace {

struct PlantedRow {
  const char* what;
  std::string named;  // as the FILE line writes it
  bool found;         // it leads to inner/REAL.ZIP
};

// The inbound is top/in; top holds what must never be reached from it.
class PlantedInbound {
 public:
  PlantedInbound() {
    top_.MakeDir("in/inner");
    top_.MakeDir("outside");
    top_.Write("SECRET", "root's secret");
    top_.Write("X", "beside the inbound");
    top_.Write("outside/shadow", "root:$y$j9T$hash:19000:0:99999:7:::");
    top_.Write("outside/secret", "another secret");
    top_.Write("in/inner/REAL.ZIP", "123456789");  // CRC-32 CBF43926
    // What anyone who may write the inbound can plant there: name, target.
    const std::pair<std::string, std::string> links[] = {
        {"S", top_.Join("SECRET")},
        {"sub", top_.Join("outside")},
        {"up", ".."},
        {"LINKED.ZIP", "inner/REAL.ZIP"},
        {"C1", "C2"},
        {"C2", "inner/../inner/REAL.ZIP"},
        {"LEAVE.ZIP", "inner/L2"},
        {"inner/L2", "../../SECRET"},
    };
    for (const auto& [name, target] : links) {
      EXPECT_EQ(symlink(target.c_str(), top_.Join("in/" + name).c_str()), 0) << name;
    }
  }
  std::string In() const { return top_.Join("in"); }
  const ScratchDir& top() const { return top_; }

 private:
  ScratchDir top_;
};

const PlantedRow kRows[] = {
    {"a link to a file outside", "S", false},
    {"a link to a directory outside, through the letter-case lookup", "SUB/SHADOW", false},
    {"a link to a directory outside", "sub/secret", false},
    {"a link to the parent, through the letter-case lookup", "UP/X", false},
    {"a link that stays inside", "LINKED.ZIP", true},
    {"a link inside, through the letter-case lookup", "linked.zip", true},
    {"a chain of links that stays inside", "C1", true},
    {"a chain of links that leaves", "LEAVE.ZIP", false},
};

std::string TicName(std::size_t row) {
  return "R" + std::to_string(row) + ".TIC";
}

std::string OldText(const PlantedRow& row) {
  return "Area X\r\nFile " + row.named + "\r\nCrc 1\r\n";
}

// One run over a TIC file per row; every result is checked.
void ExpectTheTable(const PlantedInbound& inbound, const RunResult& r, const std::string& way) {
  EXPECT_EQ(r.status, 0) << way;
  EXPECT_EQ(r.out, "") << way;
  std::set<std::string> names;
  for (std::size_t i = 0; i < std::size(kRows); ++i) names.insert(TicName(i));
  std::string console;
  for (const std::string& tic : InDirectoryOrder(inbound.In(), names)) {
    const PlantedRow& row = kRows[std::stoul(tic.substr(1))];
    console += StatusLine(tic) + " -> " + row.named + (row.found ? "\r" : " (not found!)\r\n");
    const std::string want =
        row.found ? "Area X\r\nFile " + row.named + "\r\nCRC CBF43926\r\n" : OldText(row);
    EXPECT_EQ(ReadWholeFile(inbound.In() + "/" + tic), want) << row.what << ", " << way;
  }
  EXPECT_EQ(ConsoleAfterBanner(r.err), console + kClosingLines) << way;
  EXPECT_FALSE(std::filesystem::exists(inbound.In() + "/NORKEL.TM!")) << way;
  EXPECT_EQ(inbound.top().Read("SECRET"), "root's secret") << way;
}

int OpenatTwoCalls(const std::string& log, const std::vector<std::string>& holding = {}) {
  return CountCalls(log, {"openat2"}, holding);
}

int LinksRead(const std::string& log) {
  return CountCalls(log, {"readlinkat"}, {"\"S\""});
}

TEST(PlantedLinks, NamesThatLeaveTheInboundAreNotFoundEitherWay) {
  NEEDS(StraceMissing());
  const std::string traced = "openat2,readlinkat";

  PlantedInbound kernelInbound;
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    WriteWholeFile(kernelInbound.In() + "/" + TicName(i), OldText(kRows[i]));
  TracedRun kernelRun({.dir = kernelInbound.In()}, traced);
  ExpectTheTable(kernelInbound, kernelRun.Finish(), "the kernel's way");

  // openat2 made to look missing: the program probes it once and walks.
  PlantedInbound walkInbound;
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    WriteWholeFile(walkInbound.In() + "/" + TicName(i), OldText(kRows[i]));
  TracedRun walkRun({.dir = walkInbound.In()}, traced, {"openat2:error=ENOSYS"});
  ExpectTheTable(walkInbound, walkRun.Finish(), "the program's own walk");

  const std::string walk = walkRun.Log();
  EXPECT_LE(OpenatTwoCalls(walk), 1) << "the probe alone:\n" << walk;
  EXPECT_EQ(OpenatTwoCalls(walk, {"ENOSYS", "(INJECTED)"}), OpenatTwoCalls(walk)) << walk;
  EXPECT_GT(LinksRead(walk), 0) << "the walk reads the links itself:\n" << walk;

  const std::string kernel = kernelRun.Log();
  if (OpenatTwoCalls(kernel, {"\"S\""}) == 0) {
    std::cout << "openat2 is missing here (an older kernel, or an emulator that lacks it): "
                 "both runs took the walk\n";
    return;
  }
  EXPECT_EQ(LinksRead(kernel), 0) << "the kernel follows the links:\n" << kernel;
}

}  // namespace
