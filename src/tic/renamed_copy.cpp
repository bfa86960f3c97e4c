#include "tic/renamed_copy.h"

#include <cstring>

#include "text/ascii.h"

namespace {

// binkd's postfix: up to NAME.10000.
constexpr std::size_t kPostfixDigitsMax = 5;
// binkd's extension style replaces at most the last three characters.
constexpr std::size_t kExtensionReplacedMax = 3;

bool IsLetterOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameLetter(unsigned char a, unsigned char b) {
  return UpperCaseChar(a) == UpperCaseChar(b);
}

bool SameFront(const ShortString& a, const ShortString& b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!SameLetter(a.chars[i], b.chars[i])) return false;
  }
  return true;
}

// The characters of name's extension that a copy may replace: none when it
// has no extension.
std::size_t Replaceable(const ShortString& name) {
  for (std::size_t i = name.length; i > 0; --i) {
    if (name.chars[i - 1] != '.') continue;
    const std::size_t extension = name.length - i;
    return extension < kExtensionReplacedMax ? extension : kExtensionReplacedMax;
  }
  return 0;
}

bool ByteOrder(const ShortString& a, const ShortString& b) {
  const std::size_t common = a.length < b.length ? a.length : b.length;
  const int order = std::memcmp(a.chars, b.chars, common);
  return order != 0 ? order < 0 : a.length < b.length;
}

bool ComesBefore(const ShortString& a, const CopyName& aKind, const ShortString& b,
                 const CopyName& bKind) {
  if (aKind.postfix != bKind.postfix) return aKind.postfix;
  if (aKind.postfix && aKind.number != bKind.number) return aKind.number < bKind.number;
  return ByteOrder(a, b);
}

}  // namespace

std::size_t CopyPrefixLength(const ShortString& name) {
  return name.length - Replaceable(name);
}

CopyName ClassifyCopyName(const ShortString& name, const ShortString& entry) {
  CopyName copy;
  const std::size_t length = name.length;
  if (length == 0) return copy;
  if (entry.length > length + 1 && entry.length <= length + 1 + kPostfixDigitsMax &&
      entry.chars[length] == '.' && SameFront(name, entry, length)) {
    std::uint32_t number = 0;
    for (std::size_t i = length + 1; i < entry.length; ++i) {
      const unsigned char c = entry.chars[i];
      if (c < '0' || c > '9') return copy;
      number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    copy.isCopy = copy.postfix = true;
    copy.number = number;
    return copy;
  }
  const std::size_t replaceable = Replaceable(name);
  if (replaceable == 0 || entry.length != length || !SameFront(name, entry, length - replaceable))
    return copy;
  bool replaced = false;
  for (std::size_t i = length - replaceable; i < length; ++i) {
    if (SameLetter(name.chars[i], entry.chars[i])) continue;
    if (!IsLetterOrDigit(entry.chars[i])) return copy;
    replaced = true;
  }
  copy.isCopy = replaced;
  return copy;
}

void OfferCopy(CopyList& list, const ShortString& name, const ShortString& entry) {
  const CopyName kind = ClassifyCopyName(name, entry);
  if (!kind.isCopy) return;
  std::size_t at = list.count;
  while (at > 0 && ComesBefore(entry, kind, list.names[at - 1], list.kinds[at - 1])) --at;
  if (at == kCopiesPerFileLine) return;
  const std::size_t last = list.count < kCopiesPerFileLine ? list.count : kCopiesPerFileLine - 1;
  for (std::size_t i = last; i > at; --i) {
    list.names[i] = list.names[i - 1];
    list.kinds[i] = list.kinds[i - 1];
  }
  list.names[at] = entry;
  list.kinds[at] = kind;
  if (list.count < kCopiesPerFileLine) ++list.count;
}
