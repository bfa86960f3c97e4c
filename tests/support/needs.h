// Test support: one policy for what a test needs of the machine and cannot
// make itself (a tool, root, a kind of file system). Each check answers ""
// when it is there and otherwise why not. A test that lacks something is
// skipped with the reason (NEEDS), never failed; a row of a table that lacks
// it is passed over with the reason printed (SkipRow).
#pragma once

#include <gtest/gtest.h>

#include <string>

#define NEEDS(missing)                                                   \
  if (const std::string why_missing_ = (missing); !why_missing_.empty()) \
  GTEST_SKIP() << why_missing_

// Prints why the row is passed over; true when it is.
bool SkipRow(const std::string& row, const std::string& missing);

std::string StraceMissing();
std::string SetprivMissing();
std::string FlockMissing();
std::string PythonMissing();
// What root is needed for ("to mount a tmpfs", say), when the tests are not root.
std::string RootMissing(const std::string& forWhat);
