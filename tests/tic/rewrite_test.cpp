// The rewrite rule as pure code, in process, on every host: held to every
// row of the line-rule table, with the rows' data files as its lookup; what
// it asks of the lookup, and what it makes of the lookup's answers.
#include "tic/rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_conventions.h"
#include "platform/memory.h"
#include "text/data_name.h"
#include "tic/line_rules.h"

namespace {

// A data file the lookup finds: its CRC and size.
struct File {
  std::uint32_t crc;
  std::uint64_t size;
};
using Files = std::function<std::optional<File>(const std::string& name)>;

// A copy stored under another name: the name it is a copy of, its own name
// and its CRC.
struct Copy {
  std::string of, name;
  std::uint32_t crc;
};

// A lookup that answers from files (found with the CRC given, or else not
// found; a name mapped to a Outcome other than kFound gets that answer)
// and from copies, and records every question.
struct Lookup {
  Files model;
  std::vector<std::pair<std::string, Outcome>> special;
  std::vector<std::pair<std::string, bool>> asked;  // the name, and whether it was looked up
  std::vector<Copy> copies = {};
  std::vector<std::pair<std::string, std::uint32_t>> copiesAsked = {};  // the name and the claim
  std::vector<Outcome> settled = {};
};

DataAnswer Ask(void* context, const unsigned char* name, std::size_t length, const SizeClaims&,
               bool lookUp) {
  Lookup& l = *static_cast<Lookup*>(context);
  const std::string text(reinterpret_cast<const char*>(name), length);
  l.asked.emplace_back(text, lookUp);
  DataAnswer answer;
  for (const auto& [special, kind] : l.special) {
    if (special == text) {
      answer.kind = kind;
      answer.code = kDosAccessDenied;
      return answer;
    }
  }
  const std::optional<File> file = l.model ? l.model(text) : std::nullopt;
  if (file) {
    answer.kind = Outcome::kRight;
    answer.crc = file->crc;
    answer.size = file->size;
  }
  return answer;
}

CopyAnswer FindCopy(void* context, const unsigned char* name, std::size_t length, const SizeClaims&,
                    std::uint32_t claim) {
  Lookup& l = *static_cast<Lookup*>(context);
  const std::string text(reinterpret_cast<const char*>(name), length);
  l.copiesAsked.emplace_back(text, claim);
  CopyAnswer answer;
  for (const Copy& copy : l.copies) {
    if (copy.of == text && copy.crc == claim) {
      answer.kind = Outcome::kRenamed;
      answer.copy = MakeShortString(copy.name.data(), copy.name.size());
    }
  }
  return answer;
}

bool Settle(void* context, Outcome decided) {
  static_cast<Lookup*>(context)->settled.push_back(decided);
  return true;
}

struct Decided {
  Outcome verdict;
  std::string text;  // what the TIC file holds after it
  RewriteResult result;
};

bool Collect(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

Decided Rewrite(const std::string& tic, Lookup& lookup, bool fixSize = false) {
  Decided d;
  const auto* text = reinterpret_cast<const unsigned char*>(tic.data());
  d.verdict = RewriteTicText(text, tic.size(), DataLookup{Ask, FindCopy, Settle, &lookup}, fixSize,
                             d.result);
  d.text = tic;
  if (d.verdict == Outcome::kFixed) {
    d.text.clear();
    EXPECT_TRUE(PutNewText(text, tic.size(), fixSize, d.result, TextSink{Collect, &d.text}));
  }
  return d;
}

std::string Range(const std::string& tic, TextRange range) {
  return tic.substr(range.at, range.count);
}

// The line rules' files, found by their names as a data name is: its dots
// taken away first, and beneath the directory alone.
std::optional<File> FindLineRuleFile(const std::string& name) {
  char collapsed[kDataNameRoom];
  if (name.size() >= kDataNameRoom ||
      !CollapseDataName(name.c_str(), HostIsPathSeparator, collapsed, sizeof collapsed))
    return std::nullopt;
  for (const LineRuleFile& f : LineRuleFiles()) {
    if (f.name == collapsed) return File{f.crc, f.bytes.size()};
  }
  return std::nullopt;
}

TEST(Rewrite, LineRules) {
  for (const LineRule& c : LineRules()) {
    SCOPED_TRACE(c.what);
    Lookup lookup{FindLineRuleFile, {}, {}};
    Decided d = Rewrite(c.tic, lookup);
    EXPECT_EQ(d.text, c.rewritten);
    // Each name a FILE line gives is shown: the console's rows hold them all.
    std::string shown;
    for (const auto& [name, lookedUp] : lookup.asked)
      shown += " -> " + (name.size() <= 255 ? name
                                            : name.substr(0, 255) + "...(" +
                                                  std::to_string(name.size()) + " bytes)");
    std::string console = c.console;
    for (const char* end : {" (not found!)\r\n", " (size differs!)\r\n", "\r"}) {
      for (std::size_t at; (at = console.find(end)) != std::string::npos;)
        console.erase(at, std::strlen(end));
    }
    EXPECT_EQ(AsShown(shown), AsShown(console));
    ReleaseRewrite(d.result);
  }
}

// Once a data file is missing, the names after it are handed over to be
// shown, not looked up; a failure or a stop ends the asking at once.
TEST(Rewrite, WhatTheLookupIsAskedAndWhatItsAnswersDo) {
  const std::string tic = "FILE A\r\nFILE B\r\nCRC 1\r\nFILE C\r\n";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, Outcome>> special;
    Outcome verdict;
    std::vector<std::pair<std::string, bool>> asked;
  };
  const Row rows[] = {
      {"all found", {}, Outcome::kFixed, {{"A", true}, {"B", true}, {"C", true}}},
      {"the second missing",
       {{"B", Outcome::kMissing}},
       Outcome::kMissing,
       {{"A", true}, {"B", true}, {"C", false}}},
      {"the second failing",
       {{"B", Outcome::kFailed}},
       Outcome::kFailed,
       {{"A", true}, {"B", true}}},
      {"a stop at the first", {{"A", Outcome::kStopped}}, Outcome::kStopped, {{"A", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Lookup lookup{[](const std::string&) {
                    return std::optional<File>(File{0x1234ABCD, 1});
                  },
                  row.special,
                  {}};
    Decided d = Rewrite(tic, lookup);
    EXPECT_EQ(d.verdict, row.verdict);
    EXPECT_EQ(lookup.asked, row.asked);
    if (row.verdict == Outcome::kMissing) {
      EXPECT_EQ(Range(tic, d.result.keptName), "B");
    }
    if (row.verdict == Outcome::kFailed) {
      EXPECT_EQ(Range(tic, d.result.failedName), "B");
      EXPECT_EQ(d.result.code, DosError{5});
    }
    ReleaseRewrite(d.result);
  }
}

// A payload that is not what its FILE line's one CRC line claims has its
// copies asked for, with the claim as a number; one that has the claimed
// CRC keeps the TIC file and names the copy, and the FILE lines after it
// are only shown. A claim is one CRC line of two words, one to eight
// hexadecimal digits: two CRC lines, a third word or nine digits make none.
TEST(Rewrite, TheSendersClaimPointsToARenamedCopy) {
  // A.ZIP's CRC is 0x1234ABCD; its copy A.ZIP.1's is 0x9F.
  struct Row {
    const char* what;
    std::string tic;
    bool fixSize;
    std::vector<std::pair<std::string, std::uint32_t>> copiesAsked;
    Outcome verdict;
    std::vector<Outcome> settled;
  };
  const Row rows[] = {
      // The FILE line after the one that decided is shown and settled alone.
      {"a claim of two digits that a copy has",
       "FILE A.ZIP\r\nCRC 9f\r\nFILE B.ZIP\r\n",
       false,
       {{"A.ZIP", 0x9F}},
       Outcome::kRenamed,
       {Outcome::kRenamed, Outcome::kRight}},
      {"the claim before the FILE line",
       "CRC 0000009F\nFILE A.ZIP\n",
       false,
       {{"A.ZIP", 0x9F}},
       Outcome::kRenamed,
       {Outcome::kRenamed}},
      {"a claim no copy has",
       "FILE A.ZIP\r\nCRC 77\r\n",
       false,
       {{"A.ZIP", 0x77}},
       Outcome::kFixed,
       {Outcome::kRight}},
      {"a true claim",
       "FILE A.ZIP\r\nCRC 1234abcd\r\n",
       false,
       {},
       Outcome::kRight,
       {Outcome::kRight}},
      {"two CRC lines",
       "FILE A.ZIP\r\nCRC 9F\r\nCRC 9F\r\n",
       false,
       {},
       Outcome::kFixed,
       {Outcome::kRight}},
      {"a third word", "FILE A.ZIP\r\nCRC 9F x\r\n", false, {}, Outcome::kFixed, {Outcome::kRight}},
      {"nine digits",
       "FILE A.ZIP\r\nCRC 00000009F\r\n",
       false,
       {},
       Outcome::kFixed,
       {Outcome::kRight}},
      {"no hexadecimal number",
       "FILE A.ZIP\r\nCRC 9G\r\n",
       false,
       {},
       Outcome::kFixed,
       {Outcome::kRight}},
      // With --fix-size a true claim with a Size line that differs still
      // asks: the sender's file is the one of the Size line's size.
      {"a true claim and another size, Size lines mended",
       "FILE A.ZIP\r\nSIZE 3\r\nCRC 1234ABCD\r\n",
       true,
       {{"A.ZIP", 0x1234ABCD}},
       Outcome::kFixed,
       {Outcome::kRight}},
      {"another size, Size lines kept",
       "FILE A.ZIP\r\nSIZE 3\r\nCRC 9F\r\n",
       false,
       {},
       Outcome::kSizeDiffers,
       {Outcome::kSizeDiffers}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Lookup lookup{[](const std::string& name) -> std::optional<File> {
                    if (name == "A.ZIP") return File{0x1234ABCD, 9};
                    return File{7, 1};
                  },
                  {},
                  {}};
    lookup.copies = {{"A.ZIP", "A.ZIP.1", 0x9F}};
    Decided d = Rewrite(row.tic, lookup, row.fixSize);
    EXPECT_EQ(d.verdict, row.verdict);
    EXPECT_EQ(lookup.copiesAsked, row.copiesAsked);
    EXPECT_EQ(lookup.settled, row.settled);
    if (row.verdict == Outcome::kRenamed) {
      EXPECT_EQ(Range(row.tic, d.result.keptName), "A.ZIP");
      EXPECT_EQ(
          std::string(reinterpret_cast<const char*>(d.result.copy.chars), d.result.copy.length),
          "A.ZIP.1");
      EXPECT_EQ(lookup.asked.back().second, row.tic.find("B.ZIP") == std::string::npos)
          << "a FILE line after the one that decided is only shown";
    }
    ReleaseRewrite(d.result);
  }
}

// The facts of a report: each name with the CRC written after it, and each
// dropped CRC line's value (empty for one without), all counted though only
// the first kFactsKept are kept.
TEST(Rewrite, FactsForTheReport) {
  Lookup lookup{[](const std::string& name) {
                  return std::optional<File>(File{name == "A.ZIP" ? 0xCBF43926u : 7u, 9});
                },
                {},
                {}};
  const std::string tic = "CRC 1\r\nFILE A.ZIP\r\nCRC\r\nFILE B.ZIP x\r\ncrc  99 y\r\n";
  Decided d = Rewrite(tic, lookup);
  ASSERT_EQ(d.verdict, Outcome::kFixed);
  ASSERT_EQ(d.result.written.count, 2u);
  EXPECT_EQ(Range(tic, d.result.written.items[0].name), "A.ZIP");
  EXPECT_EQ(d.result.written.items[0].crc, 0xCBF43926u);
  EXPECT_EQ(Range(tic, d.result.written.items[1].name), "B.ZIP");
  EXPECT_EQ(d.result.written.items[1].crc, 7u);
  ASSERT_EQ(d.result.olds.count, 3u);
  EXPECT_EQ(Range(tic, d.result.olds.items[0]), "1");
  EXPECT_EQ(d.result.olds.items[1].count, 0u);
  EXPECT_EQ(Range(tic, d.result.olds.items[2]), "99");
  EXPECT_EQ(d.text, "FILE A.ZIP\r\nCRC CBF43926\r\nFILE B.ZIP x\r\nCRC 00000007\r\n");
  ReleaseRewrite(d.result);

  std::string many;
  for (std::size_t i = 0; i < kFactsKept + 3; ++i) many += "FILE A.ZIP\r\nCRC 1\r\n";
  d = Rewrite(many, lookup);
  EXPECT_EQ(d.result.written.count, kFactsKept + 3);
  EXPECT_EQ(d.result.olds.count, kFactsKept + 3);
  EXPECT_EQ(Range(many, d.result.written.items[kFactsKept - 1].name), "A.ZIP");
  ReleaseRewrite(d.result);
}

// With no memory for what the new text needs (each FILE line's CRC) the TIC
// file is kept, as for any failure, with the DOS number for insufficient
// memory and no data name.
TEST(Rewrite, NoMemoryForTheNewTextFailsTheTicFile) {
  Lookup lookup{[](const std::string&) { return std::optional<File>(File{1u, 1}); }, {}, {}};
  SetMemoryBudgetForTests(16);
  Decided d = Rewrite("FILE A.ZIP\r\nAREA SOME LONGER LINE\r\n", lookup);
  SetMemoryBudgetForTests(-1);
  EXPECT_EQ(d.verdict, Outcome::kFailed);
  EXPECT_EQ(d.result.code, DosError{8});
  EXPECT_EQ(d.result.failedName.count, 0u);
  ReleaseRewrite(d.result);
}

}  // namespace
