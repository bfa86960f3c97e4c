#include "platform/posix/dos_names.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/dos_errors.h"
#include "support/norkel_run.h"

namespace fs = std::filesystem;

namespace {

// Runs each case inside its own scratch directory, so relative names resolve
// against it, and goes back afterwards.
class DosNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    back_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    Leave();
    fs::current_path(back_);
  }

  // The lookup keeps what it learnt of a directory until the run lets go of it.
  void Leave() { HostReleaseDirectory(directory_); }

  struct Resolved {
    DosError code;
    std::string out;
  };

  Resolved Resolve(const std::string& name, std::size_t room = PATH_MAX) {
    std::vector<char> out(room + 1, '#');
    DosError code = ResolveDosName(directory_, name.c_str(), out.data(), room);
    EXPECT_EQ(out[room], '#') << "wrote past room for " << name;
    return {code, code == kDosNoError ? std::string(out.data()) : std::string()};
  }

  // "d/" makes a directory, "l->t" a symbolic link to t, anything else a file.
  void Make(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) {
      std::size_t arrow = e.find("->");
      if (arrow != std::string::npos) {
        fs::create_symlink(e.substr(arrow + 2), e.substr(0, arrow));
      } else if (e.back() == '/') {
        MakeDirectory(e);
      } else {
        const fs::path parent = fs::path(e).parent_path();
        if (!parent.empty() && !fs::exists(parent)) MakeDirectory(parent.string());
        WriteWholeFile(e, "x");
      }
    }
  }

  ScratchDir dir_;
  fs::path back_;
  HostDirectory directory_;
};

TEST_F(DosNameTest, ResolvesEachComponent) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::string name;
    DosError code;
    std::string out;
  } cases[] = {
      {"exact", {"a.zip"}, "a.zip", 0, "a.zip"},
      {"last component", {"file.zip"}, "FILE.Zip", 0, "file.zip"},
      {"directory component", {"SUB/x.zip"}, "sub/X.ZIP", 0, "SUB/x.zip"},
      {"two directories", {"SUB/Deep/f.zip"}, "sub/DEEP/F.ZIP", 0, "SUB/Deep/f.zip"},
      {"two candidates", {"a.zip", "A.ZIP"}, "A.Zip", kDosFileNotFound, ""},
      {"exact beside variant", {"a.zip", "A.ZIP"}, "A.ZIP", 0, "A.ZIP"},
      {"missing", {"a.zip"}, "b.zip", kDosFileNotFound, ""},
      {"longer entry only", {"a.zip1"}, "A.ZIP", kDosFileNotFound, ""},
      {"missing directory", {"a.zip"}, "sub/a.zip", kDosFileNotFound, ""},
      {"file as directory", {"a.zip"}, "A.ZIP/x", kDosFileNotFound, ""},
      {"dot kept", {"SUB/x.zip"}, "./sub/X.ZIP", 0, "./SUB/x.zip"},
      {"double slash kept", {"SUB/x.zip"}, "sub//X.ZIP", 0, "SUB//x.zip"},
      {"trailing slash kept", {"SUB/"}, "sub/", 0, "SUB/"},
      {"dot dot kept", {"SUB/", "top.zip"}, "sub/../TOP.ZIP", 0, "SUB/../top.zip"},
      {"empty name", {}, "", 0, ""},
      // A dangling link as written exists; followed, it would leave two
      // candidates.
      {"link not followed", {"LINK.zip->gone", "link.ZIP"}, "LINK.zip", 0, "LINK.zip"},
      {"link by case", {"LINK.zip->gone"}, "link.zip", 0, "LINK.zip"},
      // 0xE4 and 0xC4 are a and A with diaeresis in Latin-1, one bit apart.
      {"high byte exact", {"\xE4.zip"}, "\xE4.ZIP", 0, "\xE4.zip"},
      {"high byte not folded", {"\xE4.zip"}, "\xC4.zip", kDosFileNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    fs::current_path(scratch.path());
    Make(c.entries);
    Resolved r = Resolve(c.name);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    Leave();
    fs::current_path(dir_.path());
  }
}

TEST_F(DosNameTest, NamesLeavingTheDirectoryAreNotFound) {
  Make({"SUB/x.zip", "up->..", "out->/", "in->SUB"});
  for (const std::string& name : {dir_.path() + "/sub/X.ZIP", std::string("UP/x.zip"),
                                  std::string("OUT/etc/PASSWD"), std::string("../x.zip")}) {
    EXPECT_EQ(Resolve(name).code, kDosFileNotFound) << name;
  }
  Resolved inside = Resolve("IN/X.ZIP");
  EXPECT_EQ(inside.code, kDosNoError) << "a link that stays inside is followed";
  EXPECT_EQ(inside.out, "in/x.zip");
}

TEST_F(DosNameTest, RoomMustHoldNameAndNul) {
  Make({"a.zip"});
  EXPECT_EQ(Resolve("A.ZIP", 5).code, kDosFileNotFound);
  EXPECT_EQ(Resolve("A.ZIP", 0).code, kDosFileNotFound);
  Resolved fits = Resolve("A.ZIP", 6);
  EXPECT_EQ(fits.code, kDosNoError);
  EXPECT_EQ(fits.out, "a.zip");
}

// A directory that may be searched but not read: a name as written is there,
// one in another case cannot be looked for, which is a failure, not a miss.
TEST_F(DosNameTest, UnreadableDirectoryIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Make({"sub/x.zip"});
  fs::permissions("sub", fs::perms::owner_exec);
  EXPECT_EQ(Resolve("sub/x.zip").code, kDosNoError);
  EXPECT_EQ(Resolve("sub/X.ZIP").code, kDosAccessDenied);
}

// However a name spells the way to a directory, it is listed once.
TEST_F(DosNameTest, EachDirectoryIsListedOnce) {
  Make({"sub/x.zip", "in->sub"});
  for (const char* name :
       {"SUB/X.ZIP", "./SUB/X.ZIP", ".//SUB/X.ZIP", "IN/X.ZIP", "sub/../SUB/X.ZIP"})
    EXPECT_EQ(Resolve(name).code, kDosNoError) << name;
  EXPECT_EQ(directory_.facts.indexCount, 2u) << "the current directory and sub";
}

}  // namespace
