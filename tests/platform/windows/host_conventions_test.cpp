// The command line's text and how report lines write a directory given on it.
#include "platform/host_conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/arguments.h"

namespace {

// The arguments as wmain hands them over, converted once for the process.
std::vector<std::wstring> given = {L"norkel.exe",
                                   L"C:\\fido\\in",
                                   L"C:\\caf\u00E9",
                                   L"D:\\\u20AC\\in",
                                   L"\\\\server\\share\\",
                                   L"Z:\\\U0001F600",
                                   L"--log=C:\\log\\\u20AC.log",
                                   L"C:\\in: FIXED x"};

char** Converted() {
  static std::vector<wchar_t*> pointers;
  static char** argv = nullptr;
  if (argv == nullptr) {
    for (std::wstring& w : given) pointers.push_back(w.data());
    argv = HostArgumentsFromUtf16(static_cast<int>(pointers.size()), pointers.data());
  }
  return argv;
}

std::string Reported(const char* directory) {
  std::string out(HostReportDirectoryRoom(std::string(directory).size()), '\0');
  out.resize(HostPutReportDirectory(directory, out.data()));
  return out;
}

TEST(Arguments, EachUnitIsOneByteAndThoseOutsideCodePage437AreQuestionMarks) {
  char** argv = Converted();
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(std::string(argv[1]), "C:\\fido\\in");
  EXPECT_EQ(std::string(argv[2]), "C:\\caf\x82");
  EXPECT_EQ(std::string(argv[3]), "D:\\?\\in");
  EXPECT_EQ(std::string(argv[5]), "Z:\\??") << "both halves of the surrogate pair";
  EXPECT_EQ(argv[given.size()], nullptr);
}

TEST(HostConventions, ReportDirectories) {
  char** argv = Converted();
  struct Case {
    const char* directory;
    std::string shown;
  } cases[] = {
      {argv[1], "C:\\fido\\in"},
      {argv[2], "C:\\caf\\x82"},
      {argv[3], "D:\\\\u20AC\\in"},
      {argv[4], "\\\\server\\share\\"},
      {argv[5], "Z:\\\\uD83D\\uDE00"},
      // A colon before a space, which would end the PATH, and no other.
      {argv[7], "C:\\in\\x3A FIXED x"},
      // Text that lies in no argument is taken by its bytes.
      {"C:\\sub/x\x01", "C:\\sub/x\\x01"},
      {"C:\\a: b", "C:\\a\\x3A b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reported(c.directory), c.shown);
  // Part of an argument, as --log=FILE gives it, keeps its characters.
  EXPECT_EQ(Reported(argv[6] + 6), "C:\\log\\\\u20AC.log");
}

TEST(HostConventions, SeparatorsAndTheHelpWord) {
  EXPECT_EQ(kHostPathSeparator, '\\');
  EXPECT_TRUE(HostIsPathSeparator('\\'));
  EXPECT_TRUE(HostIsPathSeparator('/'));
  EXPECT_FALSE(HostIsPathSeparator(':'));
  EXPECT_TRUE(HostIsHelpWord("/?"));
  for (const char* word : {"/h", "/?x", "-?", "?"}) EXPECT_FALSE(HostIsHelpWord(word)) << word;
}

}  // namespace
