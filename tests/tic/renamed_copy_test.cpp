// Which names a mailer gives a second copy of a name, and the order they
// are taken in, as pure rules on every host.
#include "tic/renamed_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/short_text.h"

namespace {

TEST(RenamedCopy, NamesThatAreCopies) {
  struct Row {
    const char* name;
    const char* entry;
    bool isCopy;
    bool postfix;
    std::uint32_t number;
  };
  const Row rows[] = {
      {"NODELIST.Z23", "NODELIST.Z23.1", true, true, 1},
      {"NODELIST.Z23", "nodelist.z23.17", true, true, 17},
      {"NODELIST.Z23", "NODELIST.Z23.10000", true, true, 10000},
      {"NODELIST.Z23", "NODELIST.Z23.123456", false, false, 0},  // six digits
      {"NODELIST.Z23", "NODELIST.Z23.", false, false, 0},
      {"NODELIST.Z23", "NODELIST.Z23.1a", false, false, 0},
      {"NODELIST.Z23", "NODELIST.Z2a", true, false, 0},  // the last character
      {"NODELIST.Z23", "nodelist.z00", true, false, 0},  // the last two
      {"NODELIST.Z23", "NODELIST.A00", true, false, 0},  // all three
      {"NODELIST.Z23", "NODELIST.Z2_", false, false, 0},
      {"NODELIST.Z23", "nodelist.z23", false, false, 0},  // the name itself
      {"NODELIST.Z23", "NODELISX.Z23", false, false, 0},
      {"NODELIST.Z23", "NODELIST.Z234", false, false, 0},
      {"NODELIST.Z23", "NODELIST.Z2", false, false, 0},
      {"README", "README.1", true, true, 1},
      {"README", "READMX", false, false, 0},  // no extension to replace in
      {"A.GZ", "A.G1", true, false, 0},
      {"A.GZ", "B.GZ", false, false, 0},  // only the extension's characters
      {"A.", "A..1", true, true, 1},
      {"A.", "A.1", false, false, 0},  // an empty extension has nothing to replace
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " / " + row.entry);
    const CopyName copy = ClassifyCopyName(S(row.name), S(row.entry));
    EXPECT_EQ(copy.isCopy, row.isCopy);
    EXPECT_EQ(copy.postfix, row.postfix);
    EXPECT_EQ(copy.number, row.number);
  }
}

// What every copy keeps at its front: the whole name but the extension's
// last three characters.
TEST(RenamedCopy, PrefixLength) {
  EXPECT_EQ(CopyPrefixLength(S("NODELIST.Z23")), 9u);
  EXPECT_EQ(CopyPrefixLength(S("README")), 6u);
  EXPECT_EQ(CopyPrefixLength(S("A.GZ")), 2u);
  EXPECT_EQ(CopyPrefixLength(S("A.")), 2u);
}

// Postfix copies by their number, then the others in byte order; of many,
// the first kCopiesPerFileLine.
TEST(RenamedCopy, TakenInOrder) {
  CopyList list;
  for (const char* entry : {"X.Z2b", "X.Z23.10", "X.Z2B", "X.Z23.2", "X.Z2A", "X.Z23.01", "Y"})
    OfferCopy(list, S("X.Z23"), S(entry));
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < list.count; ++i) taken.push_back(Str(list.names[i]));
  EXPECT_EQ(taken, (std::vector<std::string>{"X.Z23.01", "X.Z23.2", "X.Z23.10", "X.Z2A", "X.Z2B",
                                             "X.Z2b"}));

  CopyList many;
  for (int n = 40; n > 0; --n) OfferCopy(many, S("X"), S("X." + std::to_string(n)));
  ASSERT_EQ(many.count, kCopiesPerFileLine);
  EXPECT_EQ(many.kinds[0].number, 1u);
  EXPECT_EQ(many.kinds[kCopiesPerFileLine - 1].number, kCopiesPerFileLine);
}

}  // namespace
