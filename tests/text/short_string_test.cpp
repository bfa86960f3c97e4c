#include "text/short_string.h"

#include <gtest/gtest.h>

TEST(ShortString, Placeholder) { EXPECT_EQ(MakeShortString("a").length, 1); }
