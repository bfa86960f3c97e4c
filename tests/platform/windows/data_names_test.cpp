#include "platform/windows/data_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each name and what Windows opens for it ("-" for nothing).
TEST(DataNames, WhichNamesAreTaken) {
  struct Case {
    const char* name;
    const char* opened;
  } cases[] = {
      {"A.ZIP", "A.ZIP"},
      {"sub\\A.ZIP", "sub/A.ZIP"},
      {"sub/A.ZIP", "sub/A.ZIP"},
      {"caf\x82.ZIP", "caf\x82.ZIP"},
      {"CONSOLE.ZIP", "CONSOLE.ZIP"},  // only the device names themselves
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {".hidden", ".hidden"},
      // Dots collapsed by the text (text/data_name.h), as on every host.
      {"sub/../A.ZIP", "A.ZIP"},
      {"sub\\..\\A.ZIP", "A.ZIP"},
      {"./A.ZIP", "A.ZIP"},
      {"sub//A.ZIP", "sub/A.ZIP"},
      {"..\\A.ZIP", "-"},
      {"..", "-"},
      {".", "-"},
      {"sub\\", "-"},
      {"", "-"},
      // A drive, a stream, and every prefix that leaves the directory.
      {"C:\\AUTOEXEC.BAT", "-"},
      {"C:A.ZIP", "-"},
      {"A.ZIP:stream", "-"},
      {"\\\\server\\share\\A.ZIP", "-"},
      {"\\\\.\\PhysicalDrive0", "-"},
      {"\\\\?\\C:\\A.ZIP", "-"},
      {"\\A.ZIP", "-"},
      {"/etc/passwd", "-"},
      // Refused as written, even where a ".." would take the part away.
      {"C:/../A.ZIP", "-"},
      {"CON\\..\\A.ZIP", "-"},
      {"sub./../A.ZIP", "-"},
      // Win32 would trim these into another name.
      {"A.ZIP.", "-"},
      {"A.ZIP ", "-"},
      {"sub./A.ZIP", "-"},
      // Bytes Windows refuses in a name.
      {"A\x01.ZIP", "-"},
      {"A\x1F.ZIP", "-"},
      {"A\x7F.ZIP", "-"},
      {"A*.ZIP", "-"},
      {"A?.ZIP", "-"},
      {"A<B", "-"},
      {"A>B", "-"},
      {"A|B", "-"},
      {"A\"B", "-"},
      // Devices, in any case, with or without an extension.
      {"CON", "-"},
      {"con.zip", "-"},
      {"NUL.tar.gz", "-"},
      {"NUL .txt", "-"},
      {"PRN", "-"},
      {"aux", "-"},
      {"COM1", "-"},
      {"com9.txt", "-"},
      {"LPT1", "-"},
      {"LPT0.ZIP", "-"},
      {"COM\xFD", "-"},
      {"lpt\xFD.txt", "-"},
      {"CONIN$", "-"},
      {"sub\\CON", "-"},
  };
  for (const Case& c : cases) {
    char out[256];
    const bool taken = OpenableDataName(c.name, out, sizeof out);
    EXPECT_EQ(taken ? std::string(out) : "-", c.opened) << c.name;
  }
}

TEST(DataNames, ComponentsOfDirectoryEntries) {
  struct Case {
    // A std::string, since one name holds a NUL: "A\0B" keeps its three bytes here, where a C
    // string would end after the A.
    std::string name;
    bool portable;
  } cases[] = {{"A.TIC", true},       {"a:b.TIC", false},
               {"q?.TIC", false},     {"back\\slash.TIC", false},
               {"trail.TIC.", false}, {"name.TIC ", false},
               {"CON.TIC", false},    {std::string("A\0B", 3), false}};
  // The size goes along with the pointer so that the check sees the bytes after a NUL.
  for (const Case& c : cases)
    EXPECT_EQ(IsPortableComponent(c.name.data(), c.name.size()), c.portable) << c.name;
}

}  // namespace
