// The rewrite rule as pure code, in process: held to every row of the
// line-rule table and to the model of README's rules, with the rows' data
// files as its lookup; what it asks of the lookup, and what it makes of the
// lookup's answers.
#include "tic/rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "support/model_verdict.h"
#include "support/rewrite_model.h"
#include "support/scratch_dir.h"
#include "tic/line_rules.h"

namespace {

// A lookup that answers from a table of names (found with the CRC given, or
// else not found; a name mapped to a DataKind other than kFound gets that
// answer) and records every question.
struct Lookup {
  ModelLookup model;
  std::vector<std::pair<std::string, DataKind>> special;
  std::vector<std::pair<std::string, bool>> asked;  // the name, and whether it was looked up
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
      answer.code = 5;
      return answer;
    }
  }
  const std::optional<ModelFile> file = l.model ? l.model(text) : std::nullopt;
  if (file) {
    answer.kind = DataKind::kFound;
    answer.crc = file->crc;
    answer.size = file->size;
  }
  return answer;
}

struct Decided {
  RewriteVerdict verdict;
  std::string text;  // what the TIC file holds after it
  RewriteResult result;
};

Decided Rewrite(const std::string& tic, Lookup& lookup, bool fixSize = false) {
  Decided d;
  d.verdict = RewriteTicText(reinterpret_cast<const unsigned char*>(tic.data()), tic.size(),
                             DataLookup{Ask, &lookup}, fixSize, d.result);
  d.text = d.verdict == RewriteVerdict::kRewritten
               ? std::string(reinterpret_cast<const char*>(d.result.text), d.result.textUsed)
               : tic;
  return d;
}

std::string Range(const std::string& tic, TextRange range) {
  return tic.substr(range.at, range.count);
}

TEST(Rewrite, LineRules) {
  ScratchDir dir;
  AddLineRuleData(dir);
  for (const LineRule& c : LineRules()) {
    SCOPED_TRACE(c.what);
    const ModelRewrite model = ModelOfRewrite(c.tic, LookupIn(dir.path()));
    EXPECT_EQ(model.text, c.rewritten) << "README's rules";
    EXPECT_EQ(AsShown(model.console), c.console) << "README's rules";
    Lookup lookup{LookupIn(dir.path()), {}, {}};
    Decided d = Rewrite(c.tic, lookup);
    EXPECT_EQ(d.verdict, VerdictOf(model));
    EXPECT_EQ(d.text, c.rewritten);
    ReleaseRewrite(d.result);
  }
}

// Once a data file is missing, the names after it are handed over to be
// shown, not looked up; a failure or a stop ends the asking at once.
TEST(Rewrite, WhatTheLookupIsAskedAndWhatItsAnswersDo) {
  const std::string tic = "FILE A\r\nFILE B\r\nCRC 1\r\nFILE C\r\n";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, DataKind>> special;
    RewriteVerdict verdict;
    std::vector<std::pair<std::string, bool>> asked;
  };
  const Row rows[] = {
      {"all found", {}, RewriteVerdict::kRewritten, {{"A", true}, {"B", true}, {"C", true}}},
      {"the second missing",
       {{"B", DataKind::kNotFound}},
       RewriteVerdict::kMissing,
       {{"A", true}, {"B", true}, {"C", false}}},
      {"the second failing",
       {{"B", DataKind::kFailed}},
       RewriteVerdict::kFailed,
       {{"A", true}, {"B", true}}},
      {"a stop at the first", {{"A", DataKind::kStop}}, RewriteVerdict::kStopped, {{"A", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Lookup lookup{[](const std::string&) {
                    return std::optional<ModelFile>(ModelFile{0x1234ABCD, 1});
                  },
                  row.special,
                  {}};
    Decided d = Rewrite(tic, lookup);
    EXPECT_EQ(d.verdict, row.verdict);
    EXPECT_EQ(lookup.asked, row.asked);
    if (row.verdict == RewriteVerdict::kMissing) {
      EXPECT_EQ(Range(tic, d.result.keptName), "B");
    }
    if (row.verdict == RewriteVerdict::kFailed) {
      EXPECT_EQ(Range(tic, d.result.failedName), "B");
      EXPECT_EQ(d.result.code, 5);
    }
    ReleaseRewrite(d.result);
  }
}

// The facts of a report: each name with the CRC written after it, and each
// dropped CRC line's value (empty for one without), all counted though only
// the first kFactsKept are kept.
TEST(Rewrite, FactsForTheReport) {
  Lookup lookup{[](const std::string& name) {
                  return std::optional<ModelFile>(ModelFile{name == "A.ZIP" ? 0xCBF43926u : 7u, 9});
                },
                {},
                {}};
  const std::string tic = "CRC 1\r\nFILE A.ZIP\r\nCRC\r\nFILE B.ZIP x\r\ncrc  99 y\r\n";
  Decided d = Rewrite(tic, lookup);
  ASSERT_EQ(d.verdict, RewriteVerdict::kRewritten);
  ASSERT_EQ(d.result.crcCount, 2u);
  EXPECT_EQ(Range(tic, d.result.crcs[0].name), "A.ZIP");
  EXPECT_EQ(d.result.crcs[0].crc, 0xCBF43926u);
  EXPECT_EQ(Range(tic, d.result.crcs[1].name), "B.ZIP");
  EXPECT_EQ(d.result.crcs[1].crc, 7u);
  ASSERT_EQ(d.result.oldCount, 3u);
  EXPECT_EQ(Range(tic, d.result.olds[0]), "1");
  EXPECT_EQ(d.result.olds[1].count, 0u);
  EXPECT_EQ(Range(tic, d.result.olds[2]), "99");
  EXPECT_EQ(d.text, "FILE A.ZIP\r\nCRC CBF43926\r\nFILE B.ZIP x\r\nCRC 00000007\r\n");
  ReleaseRewrite(d.result);

  std::string many;
  for (std::size_t i = 0; i < kFactsKept + 3; ++i) many += "FILE A.ZIP\r\nCRC 1\r\n";
  d = Rewrite(many, lookup);
  EXPECT_EQ(d.result.crcCount, kFactsKept + 3);
  EXPECT_EQ(d.result.oldCount, kFactsKept + 3);
  EXPECT_EQ(Range(many, d.result.crcs[kFactsKept - 1].name), "A.ZIP");
  ReleaseRewrite(d.result);
}

// With no memory for the new text the TIC file is kept, as for any failure,
// with the DOS number for insufficient memory and no data name.
TEST(Rewrite, NoMemoryForTheNewTextFailsTheTicFile) {
  Lookup lookup{[](const std::string&) {
                  return std::optional<ModelFile>(ModelFile{1u, 1});
                },
                {},
                {}};
  SetMemoryBudgetForTests(16);
  Decided d = Rewrite("FILE A.ZIP\r\nAREA SOME LONGER LINE\r\n", lookup);
  SetMemoryBudgetForTests(-1);
  EXPECT_EQ(d.verdict, RewriteVerdict::kFailed);
  EXPECT_EQ(d.result.code, 8);
  EXPECT_EQ(d.result.failedName.count, 0u);
  ReleaseRewrite(d.result);
}

}  // namespace
