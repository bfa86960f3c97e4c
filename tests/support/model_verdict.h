// Test support: the program's verdict for a TIC file that the rewrite model
// (rewrite_model.h, which stays free of the program's code) describes, so
// that the line-rule test and the fuzz target compare both the same way.
#pragma once

#include "support/rewrite_model.h"
#include "tic/process_tic_file.h"

inline TicVerdict VerdictOf(const ModelRewrite& model) {
  if (model.verdict.empty()) return TicVerdict::kRight;
  return model.kept ? TicVerdict::kMissing : TicVerdict::kRewritten;
}
