#include "support/report_split.h"

#include <array>
#include <string_view>

namespace {

// The words of a list that no name or value is written as.
constexpr std::array<std::string_view, 3> kListWords = {"size", "none", "-"};

// The texts of a FAILED line: the directory's own ones, each followed by
// " (error NNN)", and those that a TIC file's name follows.
// The failures told whole, with their error: a directory's, and a FILE
// named that is no TIC file.
constexpr std::array<std::string_view, 4> kDirectoryFailures = {
    "Cannot read this directory", "Cannot lock this directory", "Cannot flush this directory",
    "Not a TIC file"};
constexpr std::array<std::string_view, 4> kTicFailures = {
    "Cannot read ", "Cannot create ", "Cannot write ", "Cannot rename NORKEL.TM! to "};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int UpperHexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The rest of a line, read from the left; a read that fails leaves it
// failed, and every later read fails too.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && rest_.empty(); }
  bool Fail() { return ok_ = false; }
  std::string_view rest() const { return rest_; }
  std::string_view TakeRest() {
    const std::string_view taken = ok_ ? rest_ : std::string_view{};
    rest_ = {};
    return taken;
  }

  bool Sees(std::string_view literal) const { return ok_ && rest_.starts_with(literal); }
  // Takes literal when the rest begins with it.
  bool Take(std::string_view literal) {
    if (!Sees(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }
  void Expect(std::string_view literal) {
    if (!Take(literal)) Fail();
  }
  // A word of a list: literal followed by a space or the list's ")".
  bool TakeWord(std::string_view literal) {
    if (!Sees(literal) || rest_.size() == literal.size()) return false;
    const char after = rest_[literal.size()];
    return (after == ' ' || after == ')') && Take(literal);
  }

  // A number in decimal, without leading zeros.
  std::string Number() {
    std::size_t n = 0;
    while (n < rest_.size() && IsDigit(rest_[n])) ++n;
    if (n == 0 || (n > 1 && rest_[0] == '0')) Fail();
    return Cut(n);
  }
  std::string Hex() {
    std::size_t n = 0;
    while (n < 8 && n < rest_.size() && UpperHexDigit(rest_[n]) >= 0) ++n;
    if (n < 8) Fail();
    return Cut(n);
  }

  // A name or value: up to a byte of ends, a comma, a parenthesis or the
  // end, none of which one holds; a "(" after "..." is its cut's mark.
  SplitField Field(std::string_view ends) {
    std::size_t n = 0;
    while (n < rest_.size() && ends.find(rest_[n]) == std::string_view::npos &&
           std::string_view(",()").find(rest_[n]) == std::string_view::npos)
      ++n;
    std::string_view written = rest_.substr(0, n);
    rest_.remove_prefix(n);
    SplitField field;
    const bool cut = written.ends_with("...") && Take("(");
    if (cut) {
      written.remove_suffix(3);
      const std::string length = Number();
      Expect(" bytes)");
      field.length = ok_ ? std::stoull(length) : 0;
    }
    for (std::size_t i = 0; ok_ && i < written.size(); ++i) {
      const auto byte = static_cast<unsigned char>(written[i]);
      if (byte < 0x20 || byte > 0x7E) Fail();
      if (byte != '\\') {
        field.bytes += written[i];
        continue;
      }
      if (i + 3 >= written.size() || written[i + 1] != 'x' || UpperHexDigit(written[i + 2]) < 0 ||
          UpperHexDigit(written[i + 3]) < 0) {
        Fail();
        break;
      }
      field.bytes +=
          static_cast<char>(UpperHexDigit(written[i + 2]) * 16 + UpperHexDigit(written[i + 3]));
      i += 3;
    }
    if (!cut) field.length = field.bytes.size();
    bool word = false;
    for (std::string_view w : kListWords) word = word || written == w;
    if (written.empty() || (cut && field.length <= field.bytes.size()) || (!cut && word)) Fail();
    return field;
  }

 private:
  std::string Cut(std::size_t n) {
    std::string taken(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return taken;
  }

  std::string_view rest_;
  bool ok_ = true;
};

// ", ... (N more)" or " ... (N more)" once its separator is taken.
bool TakeLeftOut(Reader& in, std::uint64_t& leftOut) {
  if (!in.Take("... (")) return false;
  const std::string count = in.Number();
  in.Expect(" more)");
  if (in.ok()) leftOut = std::stoull(count);
  return true;
}

// FIXED and WRONG: the items, " (old", the old values and ")".
void SplitLists(Reader& in, ReportSplit& split) {
  if (!in.Sees(" (old")) {
    in.Expect(" ");
    do {
      if (TakeLeftOut(in, split.itemsLeftOut)) break;
      SplitItem item;
      item.name = in.Field(" ");
      in.Expect(" ");
      item.crc = in.Hex();
      while (in.Take(" size ")) item.sizes.push_back(in.Number());
      split.items.push_back(item);
    } while (in.Take(", "));
  }
  in.Expect(" (old");
  do {
    in.Expect(" ");
    if (TakeLeftOut(in, split.oldsLeftOut)) break;
    if (in.TakeWord("none")) {
      split.olds.push_back(OldNone());
    } else if (in.TakeWord("-")) {
      split.olds.push_back(OldNoValue());
    } else if (in.Take("size ")) {
      split.olds.push_back(OldSize(in.Number()));
    } else {
      split.olds.push_back({SplitOld::Kind::kValue, in.Field(" ")});
    }
  } while (in.ok() && !in.Sees(")"));
  in.Expect(")");
}

// The text of a FAILED line without the " (error NNN)" that may end it.
std::string_view WithoutError(std::string_view text, std::string& error) {
  constexpr std::string_view kHead = " (error ";
  constexpr std::size_t kDigits = 3;
  if (text.size() < kHead.size() + kDigits + 1 || !text.ends_with(")")) return text;
  const std::string_view tail = text.substr(text.size() - (kHead.size() + kDigits + 1));
  for (std::size_t i = 0; i < kDigits; ++i)
    if (!IsDigit(tail[kHead.size() + i])) return text;
  if (!tail.starts_with(kHead)) return text;
  error = std::string(tail.substr(kHead.size(), kDigits));
  return text.substr(0, text.size() - tail.size());
}

// The directory's own texts come with an error always; any other is a TIC
// file's, its name after the text.
void SplitFailure(Reader& in, ReportSplit& split) {
  const std::string_view text = WithoutError(in.TakeRest(), split.error);
  for (std::string_view failure : kDirectoryFailures) {
    if (text != failure) continue;
    split.text = failure;
    if (split.error.empty()) in.Fail();
    return;
  }
  for (std::string_view failure : kTicFailures) {
    if (!text.starts_with(failure)) continue;
    split.text = failure;
    Reader name(text.substr(failure.size()));
    split.name = name.Field("");
    if (!name.AtEnd()) in.Fail();
    return;
  }
  in.Fail();
}

}  // namespace

SplitField Whole(const std::string& bytes) {
  return {bytes, bytes.size()};
}

SplitOld OldValue(const std::string& bytes) {
  return {SplitOld::Kind::kValue, Whole(bytes)};
}

SplitOld OldNoValue() {
  return {SplitOld::Kind::kNoValue, {}};
}

SplitOld OldNone() {
  return {SplitOld::Kind::kNone, {}};
}

SplitOld OldSize(const std::string& digits) {
  return {SplitOld::Kind::kSize, Whole(digits)};
}

std::optional<ReportSplit> SplitReportLine(const std::string& line) {
  const std::size_t colon = line.find(": ");
  if (colon == 0 || colon == std::string::npos) return std::nullopt;
  ReportSplit split;
  split.path = line.substr(0, colon);
  Reader in(std::string_view(line).substr(colon + 2));
  const std::size_t space = in.rest().find(' ');
  split.verdict = std::string(in.rest().substr(0, space));
  in.Take(split.verdict);
  const std::string& verdict = split.verdict;
  if (verdict == "FIXED" || verdict == "WRONG") {
    SplitLists(in, split);
  } else if (verdict == "MISSING") {
    in.Expect(" ");
    if (!in.Take("(no name)")) split.name = in.Field("");
  } else if (verdict == "SIZE") {
    in.Expect(" ");
    split.name = in.Field(" ");
    in.Expect(" ");
    split.have = in.Number();
    in.Expect(" (TIC says ");
    split.want = in.Number();
    in.Expect(")");
  } else if (verdict == "CHANGING") {
    in.Expect(" ");
    split.name = in.Field("");
  } else if (verdict == "RENAMED") {
    in.Expect(" ");
    split.name = in.Field(" ");
    in.Expect(" ");
    split.copy = in.Field("");
  } else if (verdict == "FAILED") {
    in.Expect(" ");
    SplitFailure(in, split);
  } else if (verdict == "STOPPED") {
    in.Expect(" ");
    split.text = std::string(in.TakeRest());
    if (split.text.empty()) in.Fail();
  } else if (verdict != "OK" && verdict != "BUSY") {
    in.Fail();
  }
  if (!in.AtEnd()) return std::nullopt;
  return split;
}

void PrintTo(const ReportSplit& split, std::ostream* out) {
  auto field = [out](const SplitField& f) {
    *out << '"' << f.bytes << '"';
    if (f.length != f.bytes.size()) *out << "...(" << f.length << ")";
  };
  *out << "{path \"" << split.path << "\", " << split.verdict;
  for (const SplitItem& item : split.items) {
    *out << ", item ";
    field(item.name);
    *out << ' ' << item.crc;
    for (const std::string& size : item.sizes) *out << " size " << size;
  }
  if (split.itemsLeftOut > 0) *out << ", " << split.itemsLeftOut << " items more";
  for (const SplitOld& old : split.olds) {
    *out << ", old ";
    if (old.kind == SplitOld::Kind::kNoValue) *out << "-";
    if (old.kind == SplitOld::Kind::kNone) *out << "none";
    if (old.kind == SplitOld::Kind::kSize) *out << "size ";
    if (old.kind == SplitOld::Kind::kValue || old.kind == SplitOld::Kind::kSize) field(old.value);
  }
  if (split.oldsLeftOut > 0) *out << ", " << split.oldsLeftOut << " olds more";
  if (split.name) {
    *out << ", name ";
    field(*split.name);
  }
  if (!split.have.empty()) *out << ", have " << split.have << " want " << split.want;
  if (split.copy) {
    *out << ", copy ";
    field(*split.copy);
  }
  if (!split.text.empty()) *out << ", text \"" << split.text << '"';
  if (!split.error.empty()) *out << ", error " << split.error;
  *out << '}';
}
