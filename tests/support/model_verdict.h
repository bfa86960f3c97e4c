// Test support: the rewrite's verdict for a TIC file that the rewrite model
// (rewrite_model.h, which stays free of the program's code) describes, so
// that the line-rule test and the fuzz target compare both the same way.
#pragma once

#include "support/rewrite_model.h"
#include "tic/rewrite.h"

inline RewriteVerdict VerdictOf(const ModelRewrite& model) {
  if (model.verdict.empty()) return RewriteVerdict::kRight;
  if (!model.kept) return RewriteVerdict::kRewritten;
  if (model.verdict.rfind("RENAMED ", 0) == 0) return RewriteVerdict::kRenamed;
  return model.verdict.rfind("SIZE ", 0) == 0 ? RewriteVerdict::kSizeDiffers
                                              : RewriteVerdict::kMissing;
}
