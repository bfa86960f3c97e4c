// Test support: a report line split into its fields by the grammar the
// manual page gives (REPORT LINES, "Reading a line"), written from the
// manual page and not from the program. It reads from the left and never
// goes back, each field ending where the grammar says, so a line it splits
// splits only so; each name and value comes back as the bytes it stands
// for. A line the grammar does not give, or one the program could never
// write (a name left as a list's word, an escape in lower-case hexadecimal),
// does not split at all.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A name or a value: its bytes, and for one cut short ("...(N bytes)") only
// its first ones, with its whole length.
struct SplitField {
  std::string bytes{};
  std::uint64_t length = 0;  // bytes.size() for one shown whole
  bool operator==(const SplitField&) const = default;
};
SplitField Whole(const std::string& bytes);

// An item of a FIXED or WRONG line: "NAME HEX" and a " size N" for each Size
// line mended.
struct SplitItem {
  SplitField name{};
  std::string crc{};
  std::vector<std::string> sizes{};
  bool operator==(const SplitItem&) const = default;
};

// An old value: a CRC line's value, "-" for one without, "none" and
// "size N".
struct SplitOld {
  enum class Kind { kValue, kNoValue, kNone, kSize };
  Kind kind = Kind::kValue;
  SplitField value{};  // kValue: the value; kSize: the number
  bool operator==(const SplitOld&) const = default;
};
SplitOld OldValue(const std::string& bytes);
SplitOld OldNoValue();
SplitOld OldNone();
SplitOld OldSize(const std::string& digits);

struct ReportSplit {
  std::string path{};  // as written, up to the first ": "
  std::string verdict{};
  // FIXED and WRONG: the items and old values shown, and how many of each
  // the line says it left out.
  std::vector<SplitItem> items{};
  std::uint64_t itemsLeftOut = 0;
  std::vector<SplitOld> olds{};
  std::uint64_t oldsLeftOut = 0;
  // MISSING, SIZE, CHANGING, RENAMED and a TIC file's FAILED: the name;
  // MISSING "(no name)" has none.
  std::optional<SplitField> name{};
  std::string have{}, want{};        // SIZE: "HAVE (TIC says WANT)"
  std::optional<SplitField> copy{};  // RENAMED
  // FAILED: the text before the name ("Cannot read "), or the directory's
  // whole text ("Cannot lock this directory"); STOPPED: the reason.
  std::string text{};
  std::string error{};  // FAILED: the three digits of " (error NNN)", if any
  bool operator==(const ReportSplit&) const = default;
};

// The line without its time stamp and its LF.
std::optional<ReportSplit> SplitReportLine(const std::string& line);

// For the tests' messages.
void PrintTo(const ReportSplit& split, std::ostream* out);
