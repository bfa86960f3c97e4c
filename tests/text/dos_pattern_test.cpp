#include "text/dos_pattern.h"

#include <gtest/gtest.h>

TEST(DosPattern, ExtensionMatchesInAnyCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TIC", "A.TIC", true},   {"*.TIC", "a.tic", true},      {"*.TIC", "A.Tic", true},
      {"*.TIC", "A.B.TIC", true}, {"*.TIC", ".TIC", true},       {"*.TIC", "A.TICX", false},
      {"*.TIC", "ATIC", false},   {"*.TIC", "A.TIC.BAK", false}, {"*.TIC", "A.TI", false},
      {"?.TIC", "AB.TIC", false}, {"?.TIC", "A.TIC", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
