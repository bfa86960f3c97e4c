#include "tic/outcome.h"

#include <cstddef>
#include <iterator>

namespace {

constexpr char kNotFound[] = " (not found!)\r\n";

// The report words and the status line's words are the program's own, as
// the manual page gives them.
constexpr OutcomeRow kOutcomes[] = {
    {Outcome::kRight, nullptr, "OK", "\r", false, false, false},
    {Outcome::kFixed, "FIXED", "WRONG", "\r", false, true, false},
    {Outcome::kMissing, "MISSING", "MISSING", kNotFound, false, false, false},
    {Outcome::kRenamed, "RENAMED", "RENAMED", " (renamed copy!)\r\n", false, false, false},
    {Outcome::kSizeDiffers, "SIZE", "SIZE", " (size differs!)\r\n", false, false, false},
    {Outcome::kChanging, "CHANGING", "CHANGING", " (changing!)\r\n", false, false, false},
    {Outcome::kBusy, nullptr, "BUSY", nullptr, false, false, false},
    {Outcome::kLeftAlone, nullptr, nullptr, nullptr, false, false, false},
    // A sysop's own choice, not a failure: the log still says it.
    {Outcome::kReadOnly, "FAILED", "FAILED", nullptr, false, false, false},
    {Outcome::kFailed, "FAILED", "FAILED", nullptr, true, false, true},
    {Outcome::kStopped, nullptr, nullptr, nullptr, false, false, false},
};

constexpr FailedRow kFailures[] = {
    {FailedStep::kReadTic, "Cannot read ", MessageNames::kTicFile, true, true},
    {FailedStep::kReadData, "Cannot read ", MessageNames::kDataFile, true, true},
    {FailedStep::kCreateTemp, "Cannot create ", MessageNames::kTempFile, true, true},
    {FailedStep::kWriteTemp, "Cannot write ", MessageNames::kTempFile, true, true},
    {FailedStep::kRename, "Cannot rename NORKEL.TM! to ", MessageNames::kTicFile, false, false},
    {FailedStep::kNotATic, "Not a TIC file", MessageNames::kNone, true, false},
};

// Each table holds its kinds in their order, so that a kind is its row's index.
template <typename Row, std::size_t kCount, typename Kind>
constexpr bool InOrder(const Row (&rows)[kCount], Kind Row::*kind) {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (static_cast<std::size_t>(rows[i].*kind) != i) return false;
  }
  return true;
}
static_assert(InOrder(kOutcomes, &OutcomeRow::outcome));
static_assert(std::size(kOutcomes) == static_cast<std::size_t>(Outcome::kStopped) + 1);
static_assert(InOrder(kFailures, &FailedRow::step));
static_assert(std::size(kFailures) == static_cast<std::size_t>(FailedStep::kNotATic) + 1);

}  // namespace

const OutcomeRow& RowOf(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

const FailedRow& RowOf(FailedStep step) {
  return kFailures[static_cast<std::size_t>(step)];
}
