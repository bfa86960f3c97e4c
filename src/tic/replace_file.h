// The replacement of a TIC file by its new text, decided before anything is
// written: one sequence, so that the TIC file's name always holds either its
// old text or its whole new text, and NORKEL.TM! stands only while it is
// written, or, for a read-only TIC file, holding the text it would have got.
//
// In this order: NORKEL.TM! is created afresh (whatever stood at the name
// removed first), private or with the TIC file's mode where that shows the
// text to no one more (HostCreateLike); the new text is written as it is
// made; it is given the TIC file's owner, ACL and mode, as its open found
// them (a read-only one's NORKEL.TM! stays private); it is flushed once; the
// TIC file, held open since it was read, is checked (still linked, unchanged
// since its open, its lease unbroken, its name still leading to it, not
// read-only), and so is that the name NORKEL.TM! still leads to the file
// written; then the rename. Interrupt requests wait from the create on, so
// none can find NORKEL.TM! standing, and after it for the TIC file's report
// line, which the driver writes before it lets them go (platform/process.h).
// The directory's flush is left to the end of the directory's part of the
// run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_errors.h"
#include "platform/files.h"
#include "tic/outcome.h"
#include "tic/rewrite.h"

// What became of a replacement: kFixed (the TIC file's name holds the new
// text), kLeftAlone (taken away, written or replaced meanwhile: nothing
// renamed, nothing left), kReadOnly (NORKEL.TM! keeps the new text, private)
// or kFailed at step: kCreateTemp (NORKEL.TM! could not be made), kWriteTemp
// (it could not be written, given the attributes or flushed: erased; or it
// was replaced meanwhile, code 162, and is left where it is) or kRename (the
// check or the rename failed otherwise: NORKEL.TM! is gone).
struct ReplaceResult {
  Outcome outcome = Outcome::kFixed;
  FailedStep step = FailedStep::kRename;
  DosError code = kDosNoError;
};

// The name NORKEL.TM!, in the directory the run works in.
extern const char kTempFileName[];

// The new text, put through the sink it is given as it is made; false when
// the making stopped (for the sink's reason).
struct NewText {
  bool (*put)(void* context, const TextSink& sink);
  void* context;
};

// Replaces the TIC file held as ticHandle (opened by ticName in the
// directory, stamped at its open, with the attributes it had then) by the new
// text, written to NORKEL.TM! as it is made. ticHandle stays open where the host can replace
// a file held open; where it cannot it is closed (kNoHandle).
[[nodiscard]] ReplaceResult ReplaceTicFile(HostDirectory& directory, HostHandle& ticHandle,
                                           const char* ticName, const FileStamp& atOpen,
                                           const FileAttributes& attributes, const NewText& text);
