#include "text/dos_pattern.h"

#include <string.h>

#include "text/ascii.h"

namespace {

char Fold(char c) {
  return static_cast<char>(UpperCaseChar(static_cast<unsigned char>(c)));
}

// Wildcard match of one part (name or extension), lengths given.
bool MatchPart(const char* p, unsigned pn, const char* s, unsigned sn) {
  if (pn == 0) return sn == 0;
  if (p[0] == '*') {
    for (unsigned skip = 0; skip <= sn; ++skip) {
      if (MatchPart(p + 1, pn - 1, s + skip, sn - skip)) return true;
    }
    return false;
  }
  if (sn == 0) return false;
  if (p[0] != '?' && Fold(p[0]) != Fold(s[0])) return false;
  return MatchPart(p + 1, pn - 1, s + 1, sn - 1);
}

// Splits at the last dot: the text before it and the text after it.
void SplitAtLastDot(const char* text, unsigned& baseLength, const char*& ext, unsigned& extLength) {
  unsigned n = static_cast<unsigned>(strlen(text));
  const char* dot = strrchr(text, '.');
  if (dot == nullptr) {
    baseLength = n;
    ext = text + n;
    extLength = 0;
  } else {
    baseLength = static_cast<unsigned>(dot - text);
    ext = dot + 1;
    extLength = n - baseLength - 1;
  }
}

}  // namespace

bool MatchesDosPattern(const char* pattern, const char* name) {
  unsigned pb, pe, nb, ne;
  const char *pext, *next;
  SplitAtLastDot(pattern, pb, pext, pe);
  SplitAtLastDot(name, nb, next, ne);
  return MatchPart(pattern, pb, name, nb) && MatchPart(pext, pe, next, ne);
}
