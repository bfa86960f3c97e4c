#include "text/data_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

bool Slash(char c) {
  return c == '/';
}

bool SlashOrBackslash(char c) {
  return c == '/' || c == '\\';
}

// The collapsed name, or "-" for none.
std::string Collapsed(const std::string& name, SeparatorTest isSeparator, std::size_t room = 256) {
  std::string out(room, '?');
  if (!CollapseDataName(name.c_str(), isSeparator, out.data(), room)) return "-";
  EXPECT_LT(std::strlen(out.c_str()), room) << name;
  return out.c_str();
}

// Each name as a POSIX host and as Windows collapse it: '/' separates on
// both, '\' only on Windows.
TEST(DataName, CollapsesDotsByTextAlone) {
  struct Case {
    const char* name;
    const char* slash;
    const char* slashOrBackslash;
  } cases[] = {
      {"A.ZIP", "A.ZIP", "A.ZIP"},
      {"sub/A.ZIP", "sub/A.ZIP", "sub/A.ZIP"},
      {"./A.ZIP", "A.ZIP", "A.ZIP"},
      {"sub/./A.ZIP", "sub/A.ZIP", "sub/A.ZIP"},
      {"sub//A.ZIP", "sub/A.ZIP", "sub/A.ZIP"},
      {"sub/../A.ZIP", "A.ZIP", "A.ZIP"},
      // Whatever stands at the name's directories: nothing, or a file.
      {"missing/../A.ZIP", "A.ZIP", "A.ZIP"},
      {"A.ZIP/../B.ZIP", "B.ZIP", "B.ZIP"},
      {"a/b/../../c/d/../A.ZIP", "c/A.ZIP", "c/A.ZIP"},
      {"a/./b/.././A.ZIP", "a/A.ZIP", "a/A.ZIP"},
      {"...", "...", "..."},
      {".hidden/..x", ".hidden/..x", ".hidden/..x"},
      // Climbing above the directory, even to come back in.
      {"..", "-", "-"},
      {"../A.ZIP", "-", "-"},
      {"../IN/A.ZIP", "-", "-"},
      {"a/../../x", "-", "-"},
      {"a/../b/../../b/A.ZIP", "-", "-"},
      {"./../A.ZIP", "-", "-"},
      // A directory, never a file.
      {"", "-", "-"},
      {".", "-", "-"},
      {"sub/", "-", "-"},
      {"sub/.", "-", "-"},
      {"sub/..", "-", "-"},
      {"A.ZIP/.", "-", "-"},
      {"sub/A.ZIP/..", "-", "-"},
      // Absolute names.
      {"/etc/passwd", "-", "-"},
      {"//server/share", "-", "-"},
      // A backslash is a byte of the name on POSIX, a separator on Windows.
      {"sub\\A.ZIP", "sub\\A.ZIP", "sub/A.ZIP"},
      {"sub\\..\\A.ZIP", "sub\\..\\A.ZIP", "A.ZIP"},
      {"..\\A.ZIP", "..\\A.ZIP", "-"},
      {"sub/..\\A.ZIP", "sub/..\\A.ZIP", "A.ZIP"},
      {"\\A.ZIP", "\\A.ZIP", "-"},
      {"\\\\server\\share\\A.ZIP", "\\\\server\\share\\A.ZIP", "-"},
      {"sub\\", "sub\\", "-"},
      {"a\\b/../A.ZIP", "A.ZIP", "a/A.ZIP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Collapsed(c.name, Slash), c.slash) << c.name;
    EXPECT_EQ(Collapsed(c.name, SlashOrBackslash), c.slashOrBackslash) << c.name;
  }
}

TEST(DataName, ANameThatDoesNotFitIsNone) {
  EXPECT_EQ(Collapsed("sub/A.ZIP", Slash, 10), "sub/A.ZIP");
  EXPECT_EQ(Collapsed("sub/A.ZIP", Slash, 9), "-");
  // The room is for the name as given, before it is collapsed.
  EXPECT_EQ(Collapsed("./A.ZIP", Slash, 7), "-");
}

}  // namespace
