/*
 * Pins down which names from a TIC file or a directory may be used on Windows. IsDataName judges a
 * relative path, in which both slashes separate components, while IsPortableComponent judges a
 * single directory entry, in which a backslash is refused.
 */
#include "platform/windows/data_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DataNames, WhichNamesAreTaken) {
  struct Case {
    // Names are bytes of code page 437, where 0xFD is a superscript two. Windows reserves COM and
    // LPT with that digit too, so "COM\xFD" is refused while "COM10" passes.
    const char* name;
    // True when the name is accepted, not when it is already in use.
    bool taken;
  } cases[] = {
      {"A.ZIP", true},
      {"sub\\A.ZIP", true},
      {"sub/A.ZIP", true},
      {"caf\x82.ZIP", true},
      {"CONSOLE.ZIP", true},  // only the device names themselves
      {"COM10", true},
      {"LPT", true},
      {".hidden", true},
      // A drive, a stream, and every prefix that leaves the directory.
      {"C:\\AUTOEXEC.BAT", false},
      {"C:A.ZIP", false},
      {"A.ZIP:stream", false},
      {"\\\\server\\share\\A.ZIP", false},
      {"\\\\.\\PhysicalDrive0", false},
      {"\\\\?\\C:\\A.ZIP", false},
      {"\\A.ZIP", false},
      {"/etc/passwd", false},
      {"..\\A.ZIP", false},
      {"sub/../A.ZIP", false},
      {"..", false},
      {".", false},
      {"./A.ZIP", false},
      // Win32 would trim these into another name.
      {"A.ZIP.", false},
      {"A.ZIP ", false},
      {"sub./A.ZIP", false},
      // Empty components.
      {"", false},
      {"sub\\", false},
      {"sub//A.ZIP", false},
      // Bytes Windows refuses in a name.
      {"A\x01.ZIP", false},
      {"A\x1F.ZIP", false},
      {"A\x7F.ZIP", false},
      {"A*.ZIP", false},
      {"A?.ZIP", false},
      {"A<B", false},
      {"A>B", false},
      {"A|B", false},
      {"A\"B", false},
      // Devices, in any case, with or without an extension.
      {"CON", false},
      {"con.zip", false},
      {"NUL.tar.gz", false},
      {"NUL .txt", false},
      {"PRN", false},
      {"aux", false},
      {"COM1", false},
      {"com9.txt", false},
      {"LPT1", false},
      {"LPT0.ZIP", false},
      {"COM\xFD", false},
      {"lpt\xFD.txt", false},
      {"CONIN$", false},
      {"sub\\CON", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDataName(c.name), c.taken) << c.name;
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
