#include "platform/windows/windows_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsErrors, Table) {
  struct Case {
    std::uint32_t windows;
    DosError dos;
  } cases[] = {// The numbers DOS has too pass as they are.
               {2, 2},
               {3, 3},
               {4, 4},
               {5, 5},
               {6, 6},
               {8, 8},
               {15, 15},
               {17, 17},
               {18, 18},
               {32, 32},
               {33, 33},
               // The critical errors: write-protected, not ready, general failure.
               {19, 150},
               {21, 152},
               {31, 162},
               // Disk full, either way, and the file-size limit and quota that end
               // a write as a full disk does.
               {39, 101},
               {112, 101},
               {223, 101},
               {1295, 101},
               // Not a directory is a path not found; an invalid name names no file.
               {267, 3},
               {123, 2},
               {161, 2},
               {206, 2},
               // Anything else, and 0, which no failure should give.
               {1, 162},
               {7, 162},
               {16, 162},
               {34, 162},
               {87, 162},
               {183, 162},
               {0, 162}};
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromWindows(c.windows), c.dos) << c.windows;
}

}  // namespace
