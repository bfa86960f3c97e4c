#include "text/stop_line.h"

#include <gtest/gtest.h>

#include <string>

#include "text/time_stamp.h"

namespace {

// The reason takes the place of the one the line was set with, cut to its
// room, LF included; a stop line not set, or taken back, writes nothing.
TEST(StopLine, TheReasonFollowsThePrefixCutToItsRoom) {
  const std::string prefix = "IN: STOPPED ";
  const std::size_t room = 12;
  std::string line = std::string(kStampRoom, ' ') + prefix + "interrupted\n";
  line.resize(kStampRoom + prefix.size() + room, '#');
  StopLine stop;
  EXPECT_EQ(PutStopReason(stop, "Error 162 at 0003:0001."), 0u);
  SetStopLine(stop, line.data(), prefix.size() + 12, prefix.size(), room);
  struct Case {
    const char* reason;
    std::string text;
  } cases[] = {
      {"interrupted", "IN: STOPPED interrupted\n"},
      {"short", "IN: STOPPED short\n"},
      {"Error 162 at 0003:0001.", "IN: STOPPED Error 162 a\n"},
  };
  for (const Case& c : cases) {
    const std::size_t count = PutStopReason(stop, c.reason);
    EXPECT_EQ(line.substr(kStampRoom, count), c.text) << c.reason;
  }
  SetStopLine(stop, nullptr, 5, 1, 1);
  EXPECT_EQ(PutStopReason(stop, "interrupted"), 0u);
}

}  // namespace
