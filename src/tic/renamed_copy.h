// The names under which a mailer stores a second file of a name already in
// its inbound, as binkd does: NAME.N, N one to five digits (its "postfix"
// rename style, NAME.1 up to NAME.10000), or, where NAME has an extension
// (the part after its last dot), NAME with one to three of the extension's
// last characters replaced by letters or digits, its length unchanged (its
// "extension" style: NODEDIFF.A34 becomes NODEDIFF.A30 ... NODEDIFF.A3Z,
// then NODEDIFF.A00 ...). Letter case does not matter. Such copies are
// taken in one fixed order: the postfix ones by ascending number, then the
// others in byte order of their names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/short_string.h"

// At most so many copies are looked at for one FILE line and for one TIC file.
constexpr std::size_t kCopiesPerFileLine = 16;
constexpr std::size_t kCopiesPerTicFile = 64;

// How many bytes at the front of NAME every copy of it keeps, letter case
// aside: a folder's entries that begin so are the ones worth asking about.
[[nodiscard]] std::size_t CopyPrefixLength(const ShortString& name);

// A name that is a copy of NAME, and where it comes in the order.
struct CopyName {
  bool isCopy = false;
  bool postfix = false;
  std::uint32_t number = 0;  // the postfix's
};

[[nodiscard]] CopyName ClassifyCopyName(const ShortString& name, const ShortString& entry);

// The copies of one name seen so far, the first kCopiesPerFileLine of them
// in order.
struct CopyList {
  ShortString names[kCopiesPerFileLine];
  CopyName kinds[kCopiesPerFileLine];
  std::size_t count = 0;
};

// Adds entry where it belongs when it is a copy of name and among the first
// kCopiesPerFileLine.
void OfferCopy(CopyList& list, const ShortString& name, const ShortString& entry);
