// What became of one TIC file, and of each of its FILE lines, in one type,
// and what each outcome means to the run: one row of a table for each kind.
// The rewrite, the lookup and the replacement return their facts in these
// kinds; the driver's speaker (driver/tic_speaker.h) turns them into console
// bytes, report lines and the run's status by these rows alone, so a new
// kind is a new value and its row.
#pragma once

#include <cstdint>

enum class Outcome : std::uint8_t {
  kRight,        // its claims are true: left as it came (a FILE line: its payload found)
  kFixed,        // rewritten (in a check: it would be)
  kMissing,      // kept: a payload has not arrived
  kRenamed,      // kept: the payload named is not the sender's, a renamed copy is
  kSizeDiffers,  // kept: a payload's size is not what a Size line gives
  kChanging,     // kept: a payload is being written, or changed while it was read
  kBusy,         // left for the next run: another program has it open for writing
  kLeftAlone,    // left for the next run: taken away, changed or replaced meanwhile
  kReadOnly,     // kept: it is read-only, so NORKEL.TM! keeps its new text
  kFailed,       // kept: a failure, of a FailedStep
  kStopped,      // the run is to stop before it is done
};

struct OutcomeRow {
  Outcome outcome;
  const char* runWord;    // its report line's verdict in a run; nullptr: no line
  const char* checkWord;  // the same in a check
  // Behind the name of the FILE line that decided it, on the status line;
  // nullptr where no FILE line decides it.
  const char* settled;
  bool quietShows;    // a quiet console shows its message
  bool wrongInCheck;  // a check that meets it ends with 65
  bool failsTheRun;   // its code becomes the run's status
};

[[nodiscard]] const OutcomeRow& RowOf(Outcome outcome);

// Where a TIC file failed, and what its message says.
enum class FailedStep : std::uint8_t {
  kReadTic,     // "Cannot read TIC (error NNN)"
  kReadData,    // "Cannot read DATA (error NNN)"
  kCreateTemp,  // "Cannot create NORKEL.TM! (error NNN)"
  kWriteTemp,   // "Cannot write NORKEL.TM! (error NNN)"
  kRename,      // "Cannot rename NORKEL.TM! to TIC", behind the status line
  kNotATic,     // "Not a TIC file (error 002)", behind the status line: a FILE named that is none
};

// What a message names after its head.
enum class MessageNames : std::uint8_t { kTicFile, kDataFile, kTempFile, kNone };

struct FailedRow {
  FailedStep step;
  const char* head;  // the message's text before the name
  MessageNames names;
  bool errorTail;  // " (error NNN)" follows the name
  bool atStart;    // shown from column 1 of the status line, not at the cursor
};

[[nodiscard]] const FailedRow& RowOf(FailedStep step);

// The message of a read-only TIC file is that of a refused rename.
constexpr FailedStep kReadOnlyStep = FailedStep::kRename;
