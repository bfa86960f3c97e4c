/*
 * Feeds whole lines to AddLinePiece in pieces and checks the first two words it gathers, whether
 * they were cut, and where the second lies in the line. The cases put blanks, words and word ends
 * on both sides of the 255-byte piece border, since a LineWords has to carry its state from one
 * piece to the next.
 */
#include "text/line_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/short_text.h"

namespace {

// A line cut into pieces of 255 bytes, as the text reader hands it out.
LineWords WordsOf(const std::string& line) {
  LineWords words;
  // An empty line adds no piece and returns the LineWords as constructed.
  for (std::size_t at = 0; at < line.size(); at += 255)
    AddLinePiece(words, S(line.substr(at, 255)));
  return words;
}

// After 253 blanks, FILE splits into FI and LE. A 300-byte name after "FILE " keeps its first 255
// bytes in second with secondCut set, while secondStart is 5 and secondLength stays 300.
TEST(LineWords, WordsOfTheWholeLine) {
  const std::string s300(300, ' '), t300(300, '\t'), n250(250, 'n'), n300(300, 'n');
  struct Case {
    const char* what;
    std::string line, first, second;
    bool secondCut;
    std::string whole = "";  // where it is not the second word held
  } cases[] = {
      {"a short line", "File A.ZIP more", "File", "A.ZIP", false},
      {"tabs separate", "File\tA.ZIP\t", "File", "A.ZIP", false},
      {"no second word", "CRC  \t ", "CRC", "", false},
      {"nothing but blanks", s300 + t300, "", "", false},
      {"the key after a piece of blanks", s300 + "CRC 12345678", "CRC", "12345678", false},
      {"the name after a piece of blanks", "File" + s300 + "A.ZIP", "File", "A.ZIP", false},
      {"a key split by the piece end", std::string(253, ' ') + "FILE A.ZIP", "FILE", "A.ZIP",
       false},
      {"a name split by the piece end", "FILE " + n250 + "xy   ", "FILE", n250 + "xy", false},
      {"a name ending at the piece end", "FILE " + n250 + " more", "FILE", n250, false},
      {"a name ending at the piece end, blanks after", "FILE " + n250 + "   ", "FILE", n250, false},
      {"a name of 255 bytes", "FILE " + std::string(255, 'n') + " x", "FILE", std::string(255, 'n'),
       false},
      {"a name longer than 255 bytes", "FILE " + n300, "FILE", n300.substr(0, 255), true, n300},
      {"a name over three pieces after blanks", "FILE" + s300 + n300 + n300 + " x", "FILE",
       n300.substr(0, 255), true, n300 + n300},
  };
  // Without a second word, secondStart must still lie within the line, or substr throws.
  for (const Case& c : cases) {
    LineWords w = WordsOf(c.line);
    EXPECT_EQ(Str(w.first), c.first) << c.what;
    EXPECT_EQ(Str(w.second), c.second) << c.what;
    EXPECT_EQ(w.secondCut, c.secondCut) << c.what;
    // The second word's place in the line, whatever its length.
    EXPECT_EQ(c.line.substr(w.secondStart, w.secondLength), c.whole.empty() ? c.second : c.whole)
        << c.what;
    EXPECT_FALSE(w.firstCut) << c.what;
  }
  EXPECT_TRUE(WordsOf(n300 + " x").firstCut);
}

}  // namespace
