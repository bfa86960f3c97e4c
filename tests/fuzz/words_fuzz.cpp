// The word and padding helpers against plain versions written here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/short_text.h"
#include "text/words.h"

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// Word starts (1-based) when a scan begins at start, counting a word that
// start cuts into.
std::vector<unsigned> WordStarts(const std::string& s, unsigned start) {
  std::vector<unsigned> starts;
  for (unsigned p = start; p <= s.size(); ++p) {
    // Testing p == start first also keeps s[p - 2] from being read at p = 1. For "ab cd" and start
    // 2 the result is 2 and 4.
    bool begins = !Blank(s[p - 1]) && (p == start || Blank(s[p - 2]));
    if (begins) starts.push_back(p);
  }
  return starts;
}

unsigned PlainWordPosition(unsigned start, unsigned n, const std::string& s) {
  // Positions are 1-based, so 0 is free to mean "no such word". A start of 0 must stop here, since
  // WordStarts would index before the text.
  if (s.empty() || n == 0 || start == 0 || start > s.size()) return 0;
  std::vector<unsigned> starts = WordStarts(s, start);
  return n <= starts.size() ? starts[n - 1] : 0;
}

std::string PlainExtractWords(unsigned first, unsigned count, const std::string& s) {
  if (s.empty() || first == 0 || count == 0) return "";
  std::vector<unsigned> starts = WordStarts(s, 1);
  if (first > starts.size()) return "";
  unsigned begin = starts[first - 1];
  unsigned last = first + count - 1;
  unsigned end =
      count == 255 || last >= starts.size() ? static_cast<unsigned>(s.size()) : starts[last] - 1;
  while (end > begin && Blank(s[end - 1])) --end;
  return s.substr(begin - 1, end - begin + 1);
}

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s differs from the plain version\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const unsigned a = data[0], b = data[1], c = data[2], d = data[3];
  // The first four bytes are the numeric arguments and the rest is text, cut at 255 so that each
  // position in it fits a uint8_t.
  std::string s(reinterpret_cast<const char*>(data + 4), size - 4 > 255 ? 255 : size - 4);
  for (char& ch : s) {
    // Blanks are common in lines: let the fuzzer find them easily.
    if (ch == '_') ch = ' ';
    if (ch == '>') ch = '\t';
  }
  const ShortString ss = MakeShortString(s.data(), s.size());
  Check(WordPosition(static_cast<uint8_t>(a), static_cast<uint8_t>(b), ss) ==
            PlainWordPosition(a, b, s),
        "WordPosition");
  Check(Str(ExtractWords(static_cast<uint8_t>(c), static_cast<uint8_t>(d), ss)) ==
            PlainExtractWords(c, d, s),
        "ExtractWords");
  // The result is exactly a bytes long: "abc" becomes "ab" for 2 and gains two spaces for 5.
  std::string padded = s.substr(0, a < s.size() ? a : s.size());
  padded.resize(a, ' ');
  Check(Str(PadRight(ss, static_cast<uint8_t>(a))) == padded, "PadRight");
  Check(Str(LeftPart(static_cast<uint8_t>(b), ss)) == s.substr(0, b), "LeftPart");
  std::string upper = s;
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  Check(Str(UpperCase(ss)) == upper, "UpperCase");
  return 0;
}
