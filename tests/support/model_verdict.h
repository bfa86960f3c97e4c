// Test support: the rewrite's verdict for a TIC file that the rewrite model
// (rewrite_model.h, which stays free of the program's code) describes, so
// that the line-rule test and the fuzz target compare both the same way.
#pragma once

#include "support/rewrite_model.h"
#include "tic/rewrite.h"

inline Outcome VerdictOf(const ModelRewrite& model) {
  if (model.verdict.empty()) return Outcome::kRight;
  if (!model.kept) return Outcome::kFixed;
  if (model.verdict.rfind("RENAMED ", 0) == 0) return Outcome::kRenamed;
  return model.verdict.rfind("SIZE ", 0) == 0 ? Outcome::kSizeDiffers : Outcome::kMissing;
}
