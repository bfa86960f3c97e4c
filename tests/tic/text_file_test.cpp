/*
 * Checks how TextFile cuts bytes into lines, reports line ends, buffers its output and sets error
 * codes. Most tests write exact bytes into a scratch directory, enter it, pass them through
 * TextFile and compare what comes out. Two things are shared by the whole process: the current
 * directory, which WorkingIn restores, and the pending I/O code, which TakeIoResult returns and
 * clears. A code left pending would turn later reads and writes into no-ops, so tests take it
 * after the calls they check.
 */
#include "tic/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/io_result.h"
#include "support/needs.h"
#include "support/scratch_dir.h"
#include "support/short_text.h"
#include "support/tiny_disk.h"

namespace {

// The directory a test works in while it stands, so that the names it hands
// TextFile stay short however long TMPDIR is.
class WorkingIn {
 public:
  // The old directory is saved in the initializer, before the body changes it. Declare the object
  // after the directory it enters: locals are destroyed in reverse order, so the process has left
  // before that directory's own destructor runs.
  explicit WorkingIn(const ScratchDir& dir) : back_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
  }
  ~WorkingIn() { std::filesystem::current_path(back_); }
  // A copy would change the directory back a second time, possibly while the first object still
  // stands.
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  std::filesystem::path back_;
};

// What one ReadTextLine call yields. A line over 255 bytes comes in several pieces, and continues
// is true on all but its last: 600 bytes give 255, 255 and 90, flagged true, true, false.
struct Piece {
  std::string text;
  bool continues;
  bool operator==(const Piece& o) const { return text == o.text && continues == o.continues; }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Piece's namespace. A
// continued piece prints with a plus sign after its quoted text.
void PrintTo(const Piece& p, std::ostream* os) {
  *os << testing::PrintToString(p.text) << (p.continues ? "+" : "");
}

std::vector<Piece> ReadAll(const std::string& bytes) {
  ScratchDir dir;
  WorkingIn here(dir);
  dir.Write("IN.TIC", bytes);
  TextFile f;
  OpenTextRead(f, S("IN.TIC"));
  EXPECT_EQ(TakeIoResult(), 0);
  std::vector<Piece> pieces;
  // The limit of 100 ends the loop, and fails the comparison, if the end of the text is never
  // reported.
  while (!TextAtEnd(f) && pieces.size() < 100) {
    ShortString line;
    ReadTextLine(f, line);
    // The flag belongs to the line just read, so it is taken before the next read.
    pieces.push_back({Str(line), TextLineContinues(f)});
  }
  CloseText(f);
  EXPECT_EQ(TakeIoResult(), 0);
  return pieces;
}

TEST(TextFile, LineCutting) {
  // With 127 bytes in front, a lone LF is byte 128, and a CR LF pair has its CR at 128 and its LF
  // at 129. 255 bytes is the longest single piece: with a line end after them they are one
  // finished line, while a 256th byte makes a second piece.
  const std::string x127(127, 'x'), y255(255, 'y');
  // CR LF counts as one line end but LF CR as two, so "ab\n\rc" holds an empty line in the middle.
  // "\x1a" is split from a following "abc" or "cd" because those letters are hex digits and would
  // join the escape.
  struct Case {
    const char* what;
    std::string in;
    std::vector<Piece> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"0x1A first",
       "\x1a"
       "abc\r\n",
       {}},
      {"CR LF", "abc\r\ndef\r\n", {{"abc", false}, {"def", false}}},
      {"CR alone", "ab\rcd", {{"ab", false}, {"cd", false}}},
      {"LF alone", "ab\ncd\r\n", {{"ab", false}, {"cd", false}}},
      {"LF-only file", "Crc 1\nFile A\n", {{"Crc 1", false}, {"File A", false}}},
      {"CR CR LF", "ab\r\r\n", {{"ab", false}, {"", false}}},
      {"LF CR", "ab\n\rc", {{"ab", false}, {"", false}, {"c", false}}},
      {"CR LF LF", "ab\r\n\nc", {{"ab", false}, {"", false}, {"c", false}}},
      {"LF at byte 128", x127 + "\nz", {{x127, false}, {"z", false}}},
      {"no last line end", "abc", {{"abc", false}}},
      {"0x1A mid-line",
       "ab\x1a"
       "cd\r\n",
       {{"ab", false}}},
      {"0x1A after CR", "ab\r\x1a", {{"ab", false}}},
      {"NUL and controls",
       std::string("a\0b\t\x01\x7f\xff", 7) + "\r\n",
       {{std::string("a\0b\t\x01\x7f\xff", 7), false}}},
      {"CR at byte 128, LF at 129", x127 + "\r\nz", {{x127, false}, {"z", false}}},
      {"exactly 255", y255 + "\r\nnext", {{y255, false}, {"next", false}}},
      {"255 at the end", y255, {{y255, false}}},
      {"256", y255 + "z\r\n", {{y255, true}, {"z", false}}},
      {"510", y255 + y255 + "\r\nq", {{y255, true}, {y255, false}, {"q", false}}},
      {"600",
       std::string(600, 'w') + "\r\n",
       {{std::string(255, 'w'), true},
        {std::string(255, 'w'), true},
        {std::string(90, 'w'), false}}},
      {"256 then 0x1A", y255 + "z\x1a", {{y255, true}, {"z", false}}},
      {"255 then LF", y255 + "\nz", {{y255, false}, {"z", false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.in), c.lines) << c.what;
}

// How each line ended, which decides whether a TIC file needs rewriting.
TEST(TextFile, LineEndsAndTheEndMarkAreReported) {
  // One entry in ends for each line read. In "a\r\n\x1a" the mark follows a finished line, so it
  // adds no entry and shows only in endMark; in "a\x1a" it is itself what ended the line.
  struct Case {
    const char* what;
    std::string in;
    std::vector<LineEnd> ends;
    bool endMark;
  } cases[] = {
      {"CR LF, CR, LF",
       "a\r\nb\rc\nd",
       {LineEnd::CrLf, LineEnd::Cr, LineEnd::Lf, LineEnd::None},
       false},
      {"CR at byte 128, LF at 129", std::string(127, 'x') + "\r\n", {LineEnd::CrLf}, false},
      {"0x1A after a line end", "a\r\n\x1a", {LineEnd::CrLf}, true},
      {"0x1A in a line", "a\x1a", {LineEnd::EndMark}, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WorkingIn here(dir);
    dir.Write("IN", c.in);
    TextFile f;
    OpenTextRead(f, S("IN"));
    std::vector<LineEnd> ends;
    while (!TextAtEnd(f) && ends.size() < 10) {
      ShortString line;
      ReadTextLine(f, line);
      ends.push_back(f.lastLineEnd);
    }
    EXPECT_EQ(ends, c.ends) << c.what;
    // Looked at after the loop has reached the end, since a mark behind the last line end is not
    // part of any line.
    EXPECT_EQ(f.endMarkSeen, c.endMark) << c.what;
    CloseText(f);
    EXPECT_EQ(TakeIoResult(), 0);
  }
}

// The text is what the file held at its open; what a writer appends later
// is not read (a check of the file's size and times then sees the change).
TEST(TextFile, ReadingEndsAtTheSizeOfTheOpen) {
  ScratchDir dir;
  WorkingIn here(dir);
  dir.Write("IN.TIC", "abc\r\n");
  TextFile f;
  OpenTextRead(f, S("IN.TIC"));
  ASSERT_EQ(TakeIoResult(), 0);
  // Without the read lease the open took, so the writer need not wait for it.
  fcntl(static_cast<int>(f.handle), F_SETLEASE, F_UNLCK);
  // The first five bytes stay as they were and 302 follow: the file grows from 5 to 307 bytes
  // while it is open.
  std::string appended = "abc\r\n" + std::string(300, 'x') + "\r\n";
  WriteWholeFile(dir.Join("IN.TIC"), appended);
  ShortString line;
  ReadTextLine(f, line);
  EXPECT_EQ(Str(line), "abc");
  EXPECT_TRUE(TextAtEnd(f));
  CloseText(f);
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(TextFile, WritesExactBytesAndWritesOutEvery128) {
  ScratchDir dir;
  WorkingIn here(dir);
  TextFile f;
  CreateTextWrite(f, S("OUT"));
  ASSERT_EQ(TakeIoResult(), 0);
  // An empty line still writes its CR LF. These 2 bytes and the 125 that follow make 127, one
  // short of a write-out.
  WriteTextLine(f, ShortString{});
  WriteText(f, S(std::string(125, 'a')));
  EXPECT_EQ(dir.Read("OUT"), "") << "nothing leaves the buffer before 128 bytes";
  // The "b" is byte 128 and sends the block out; "cd" stays in the buffer until the close.
  WriteText(f, S("bcd"));
  const std::string all = "\r\n" + std::string(125, 'a') + "bcd";
  EXPECT_EQ(dir.Read("OUT"), all.substr(0, 128)) << "130 bytes written: 128 on disk";
  EXPECT_EQ(TakeIoResult(), 0);
  CloseText(f);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_EQ(dir.Read("OUT"), all) << "the rest at the close, and no 0x1A";
}

TEST(TextFile, MisuseCodes) {
  TextFile f;
  ShortString line;
  // A file that is not open reports its end, so a read loop over it stops at once; the code tells
  // this from a real end.
  EXPECT_TRUE(TextAtEnd(f));
  EXPECT_EQ(TakeIoResult(), kNotOpenForReading);
  ReadTextLine(f, line);
  EXPECT_EQ(TakeIoResult(), kNotOpenForReading);
  WriteText(f, S("x"));
  EXPECT_EQ(TakeIoResult(), kNotOpenForWriting);
  WriteTextLine(f, S("x"));
  EXPECT_EQ(TakeIoResult(), kNotOpenForWriting);
  CloseText(f);
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);

  ScratchDir dir;
  WorkingIn here(dir);
  dir.Write("IN", "abc\r\n");
  OpenTextRead(f, S("IN"));
  WriteText(f, S("x"));
  EXPECT_EQ(TakeIoResult(), kNotOpenForWriting);
  CloseText(f);
  // The same TextFile may be opened again after a close. The missing name gives code 2, which is
  // taken before the next call so that its own code can show.
  OpenTextRead(f, S("MISSING"));
  EXPECT_EQ(TakeIoResult(), 2);
  EXPECT_TRUE(TextAtEnd(f));
  EXPECT_EQ(TakeIoResult(), kNotOpenForReading) << "a failed open leaves the file closed";
}

TEST(TextFile, WhileACodeIsPending) {
  ScratchDir dir;
  WorkingIn here(dir);
  dir.Write("IN", "abc\r\ndef\r\n");
  TextFile in, out;
  OpenTextRead(in, S("IN"));
  CreateTextWrite(out, S("OUT"));
  ASSERT_EQ(TakeIoResult(), 0);
  // Four bytes stay in the buffer, so OUT has something left to write when it is closed under a
  // pending code.
  WriteText(out, S("kept"));
  SetIoResult(42);
  // Filled beforehand to show that a read under a pending code empties the line instead of leaving
  // it alone.
  ShortString line = S("old");
  ReadTextLine(in, line);
  EXPECT_EQ(Str(line), "") << "reads nothing, yields the empty line";
  EXPECT_TRUE(TextAtEnd(in));
  WriteTextLine(out, S("dropped"));
  EXPECT_EQ(TakeIoResult(), 42) << "nothing touched the code";
  // The take above cleared the code, so it is set again for the close. A close that succeeds
  // leaves the pending 42 in place.
  SetIoResult(42);
  CloseText(out);  // still writes out its buffer
  EXPECT_EQ(TakeIoResult(), 42);
  EXPECT_EQ(dir.Read("OUT"), "kept");
  ReadTextLine(in, line);
  EXPECT_EQ(Str(line), "abc") << "nothing was consumed while the code was pending";
  CloseText(in);
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST(TextFile, FullDiskGives101AndCloseReplacesThePendingCode) {
  TinyDisk disk(1);
  NEEDS(disk.Missing());
  // Declared after the disk, so the process leaves it before the disk's destructor runs.
  WorkingIn here(disk.dir());
  // Uses up the space first. Creating OUT still succeeds, and the lack of room shows only when its
  // data is written out.
  disk.dir().Write("FILL", std::string(4096, 'f'));
  TextFile f;
  CreateTextWrite(f, S("OUT"));
  ASSERT_EQ(TakeIoResult(), 0);
  // 100 bytes fit in the buffer and touch no disk; the next 100 pass 128 and force the write that
  // fails.
  WriteText(f, S(std::string(100, 'a')));
  EXPECT_FALSE(IoPending());
  WriteText(f, S(std::string(100, 'a')));
  EXPECT_EQ(TakeIoResult(), kDiskFull) << "the 128-byte write-out";
  WriteText(f, S("tail"));
  // A pending code does not keep the close from writing. Unlike a close that succeeds, one that
  // fails puts its own code over the 7.
  SetIoResult(7);
  CloseText(f);
  EXPECT_EQ(TakeIoResult(), kDiskFull) << "the close's write-out fails too and its code replaces 7";
}

}  // namespace
