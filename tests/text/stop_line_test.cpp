#include "text/stop_line.h"

#include <gtest/gtest.h>

#include <string>

#include "text/time_stamp.h"

namespace {

// The reason takes the place of the one the line was set with, cut to its
// room, its line end (either host's) included; a stop line not set, or taken
// back, writes nothing.
TEST(StopLine, TheReasonFollowsThePrefixCutToItsRoom) {
  const std::string prefix = "IN: STOPPED ";
  const std::size_t room = 12;
  struct Case {
    const char* lineEnd;
    const char* reason;
    std::string text;
  } cases[] = {
      {"\n", "interrupted", "IN: STOPPED interrupted\n"},
      {"\n", "short", "IN: STOPPED short\n"},
      {"\n", "Error 162 at 0003:0001.", "IN: STOPPED Error 162 a\n"},
      {"\r\n", "interrupte", "IN: STOPPED interrupte\r\n"},
      {"\r\n", "interrupted", "IN: STOPPED interrupte\r\n"},
      {"\r\n", "short", "IN: STOPPED short\r\n"},
  };
  for (const Case& c : cases) {
    std::string line = std::string(kStampRoom, ' ') + prefix + "interrupted" + c.lineEnd;
    line.resize(kStampRoom + prefix.size() + room, '#');
    StopLine stop;
    EXPECT_EQ(PutStopReason(stop, "Error 162 at 0003:0001.", c.lineEnd), 0u);
    SetStopLine(stop, line.data(), prefix.size() + 12, prefix.size(), room);
    const std::size_t count = PutStopReason(stop, c.reason, c.lineEnd);
    EXPECT_EQ(line.substr(kStampRoom, count), c.text) << c.reason;
    SetStopLine(stop, nullptr, 5, 1, 1);
    EXPECT_EQ(PutStopReason(stop, "interrupted", c.lineEnd), 0u);
  }
}

}  // namespace
