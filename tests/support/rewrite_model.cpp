#include "support/rewrite_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The page: a FILE line whose name itself is longer than 255 bytes names no file.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kShownValue = 64;
constexpr char kTextEnd = '\x1A';

// The lines of a text: CR, LF and CR LF each end one, the first 0x1A ends the
// text, and a last line without an end is a line too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size() && text[i] != kTextEnd; ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      open = true;
      continue;
    }
    lines.push_back(line);
    line.clear();
    open = false;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (open) lines.push_back(line);
  return lines;
}

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// Word n (0 the first) of a whole line: spaces and tabs separate words and
// belong to none.
std::string Word(const std::string& line, int n) {
  std::size_t at = 0;
  for (int word = 0;; ++word) {
    while (at < line.size() && Blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !Blank(line[end])) ++end;
    if (word == n || at == line.size()) return line.substr(at, end - at);
    at = end;
  }
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Hex(std::uint32_t crc) {
  char digits[9];
  snprintf(digits, sizeof digits, "%08X", crc);
  return digits;
}

// Report lines write every byte of a name or value outside printable ASCII,
// the backslash, the comma and the parentheses as \xHH, and the first byte
// of one that is exactly "size", "none" or "-".
std::string Escaped(const std::string& bytes) {
  const bool word = bytes == "size" || bytes == "none" || bytes == "-";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E || std::string("\\,()").find(c) != std::string::npos ||
        (word && out.empty())) {
      char code[5];
      snprintf(code, sizeof code, "\\x%02X", b);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// The page: a name longer than 255 bytes is reported as its first 255 and
// "...(N bytes)", an old CRC value past its first 64 bytes the same way.
std::string Shown(const std::string& bytes, std::size_t most) {
  if (bytes.size() <= most) return Escaped(bytes);
  return Escaped(bytes.substr(0, most)) + "...(" + std::to_string(bytes.size()) + " bytes)";
}

// A name's parts between its slashes, empty ones included: "A.ZIP/" is
// "A.ZIP" and "", and the empty part, to be looked up in a directory like
// every other, makes it name nothing.
std::vector<std::string> Parts(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The entry of dir that part names: itself, or else, for a part of the FILE
// line's own name, the one entry differing from it only in letter case.
std::optional<std::string> Entry(const fs::path& dir, const std::string& part, bool byCase) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / part, ec))) return part;
  if (!byCase) return std::nullopt;
  std::optional<std::string> found;
  int matches = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (Upper(it->path().filename().string()) == Upper(part)) {
      found = it->path().filename().string();
      ++matches;
    }
  }
  return matches == 1 ? found : std::nullopt;
}

// The name's parts once its own "." and ".." are taken away by its text
// alone; none when it climbs above root at any step or names a directory
// (it ends in "/", "." or "..").
std::optional<std::vector<std::string>> Collapsed(const std::string& name) {
  const std::vector<std::string> parts = Parts(name);
  const std::string& last = parts.back();
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      kept.push_back(part);
    } else if (kept.empty()) {
      return std::nullopt;
    } else {
      kept.pop_back();
    }
  }
  return kept;
}

// The regular file name finds beneath root. A symbolic link is followed
// where it stays inside all the way: not to an absolute name, and never
// climbing above root, not even to come back in.
std::optional<fs::path> Find(const fs::path& root, const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return std::nullopt;
  const std::optional<std::vector<std::string>> collapsed = Collapsed(name);
  if (!collapsed) return std::nullopt;
  // The system's own bound on the links one name may pass through.
  constexpr int kMostLinks = 40;
  struct Part {
    std::string text;
    bool ofTheName;  // not of a link's target
  };
  std::vector<Part> left;  // the parts still to take, the next one last
  for (const std::string& part : *collapsed) left.insert(left.begin(), {part, true});
  fs::path at = root;
  int links = 0;
  std::error_code ec;
  while (!left.empty()) {
    const Part part = left.back();
    left.pop_back();
    if (!fs::is_directory(at, ec)) return std::nullopt;
    if (part.text.empty() || part.text == ".") continue;
    if (part.text == "..") {
      if (at == root) return std::nullopt;
      at = at.parent_path();
      continue;
    }
    const std::optional<std::string> entry = Entry(at, part.text, part.ofTheName);
    if (!entry) return std::nullopt;
    if (!fs::is_symlink(at / *entry, ec)) {
      at /= *entry;
      continue;
    }
    const fs::path target = fs::read_symlink(at / *entry, ec);
    if (ec || target.is_absolute() || ++links > kMostLinks) return std::nullopt;
    const std::vector<std::string> parts = Parts(target.string());
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) left.push_back({*p, false});
  }
  if (!fs::is_regular_file(at, ec)) return std::nullopt;
  return at;
}

}  // namespace

namespace {

// The page: a Size line's second word is one to twenty decimal digits; its
// number without leading zeros, or nothing for any other line.
std::optional<std::string> SizeGiven(const std::string& line) {
  if (Upper(Word(line, 0)) != "SIZE") return std::nullopt;
  const std::string digits = Word(line, 1);
  if (digits.empty() || digits.size() > 20 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// The page: a CRC line's value as the sender's claim, one to eight
// hexadecimal digits of either case.
std::optional<std::uint32_t> Claim(const std::string& value) {
  if (value.empty() || value.size() > 8 ||
      value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
}

}  // namespace

ModelRewrite ModelOfRewrite(const std::string& tic, const ModelLookup& lookup,
                            const ModelCopies& copies) {
  ModelRewrite m;
  const std::vector<std::string> lines = Lines(tic);
  // Each Size and CRC line belongs to the nearest FILE line before it, or to
  // the first FILE line when it stands before every one.
  std::vector<std::size_t> files;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (Upper(Word(lines[i], 0)) == "FILE") files.push_back(i);
  std::vector<std::vector<std::string>> sizes(files.size()), crcLines(files.size());
  bool right = true;  // The page: its claims are true as they stand
  for (std::size_t i = 0, owner = 0; i < lines.size(); ++i) {
    const bool crc = Upper(Word(lines[i], 0)) == "CRC";
    if (files.empty()) {
      if (crc) right = false;  // a CRC line of no FILE line
      continue;
    }
    while (owner + 1 < files.size() && files[owner + 1] < i) ++owner;
    if (const std::optional<std::string> size = SizeGiven(lines[i])) sizes[owner].push_back(*size);
    if (crc) crcLines[owner].push_back(lines[i]);
  }
  const std::size_t mark = tic.find(kTextEnd);
  if (mark != std::string::npos && mark + 1 != tic.size()) right = false;
  std::string text, crcs, olds;
  std::optional<std::string> kept;  // the verdict of a TIC file kept as it is
  std::size_t file = 0, copiesTaken = 0;
  for (const std::string& line : lines) {
    const std::string key = Upper(Word(line, 0));
    if (key == "CRC") {
      const std::string value = Word(line, 1);
      olds += " " + (value.empty() ? std::string("-") : Shown(value, kShownValue));
      continue;
    }
    text += line + "\r\n";
    if (key != "FILE") continue;
    const std::string name = Word(line, 1);
    const std::vector<std::string>& given = sizes[file];
    const std::vector<std::string>& ownCrcs = crcLines[file++];
    // The page: a name longer than 255 bytes is shown as its first 255 bytes
    // and "...(N bytes)".
    m.console +=
        " -> " + (name.size() <= kLongestName ? name
                                              : name.substr(0, kLongestName) + "...(" +
                                                    std::to_string(name.size()) + " bytes)");
    // After a missing data file the TIC file is kept: later names are shown
    // and nothing more.
    if (kept) {
      m.console += "\r";
      continue;
    }
    std::optional<ModelFile> found;
    if (!name.empty() && name.size() <= kLongestName) found = lookup(name);
    if (!found) {
      m.console += " (not found!)\r\n";
      kept = "MISSING " + (name.empty() ? std::string("(no name)") : Shown(name, kLongestName));
      continue;
    }
    auto agrees = [&given](const ModelFile& f) {
      return std::all_of(given.begin(), given.end(),
                         [&f](const std::string& want) { return want == std::to_string(f.size); });
    };
    const std::string have = std::to_string(found->size);
    auto differs = std::find_if(given.begin(), given.end(),
                                [&have](const std::string& want) { return want != have; });
    if (differs != given.end()) {
      m.console += " (size differs!)\r\n";
      kept = "SIZE " + Shown(name, kLongestName) + " " + have + " (TIC says " + *differs + ")";
      continue;
    }
    // The page: the one CRC line of two words is the sender's claim; when it
    // is not the named file's CRC, a renamed copy that has it keeps the TIC.
    const bool twoWords = ownCrcs.size() == 1 && Word(ownCrcs[0], 2).empty();
    const std::optional<std::uint32_t> claim = twoWords ? Claim(Word(ownCrcs[0], 1)) : std::nullopt;
    if (claim && *claim != found->crc && copies) {
      std::size_t taken = 0;
      for (const std::string& copy : copies(name)) {
        if (taken == 16 || copiesTaken == 64) break;
        ++taken;
        ++copiesTaken;
        const std::optional<ModelFile> candidate = lookup(copy);
        if (candidate && agrees(*candidate) && candidate->crc == *claim) {
          kept = "RENAMED " + Shown(name, kLongestName) + " " + Escaped(copy);
          break;
        }
      }
      if (kept) {
        m.console += " (renamed copy!)\r\n";
        continue;
      }
    }
    if (!claim || *claim != found->crc || Word(ownCrcs[0], 1).size() != 8) right = false;
    m.console += "\r";
    text += "CRC " + Hex(found->crc) + "\r\n";
    crcs += (crcs.empty() ? " " : ", ") + Escaped(name) + " " + Hex(found->crc);
  }
  if (kept || right) {
    m.kept = true;
    m.text = tic;
    m.verdict = kept.value_or("");
    return m;
  }
  m.text = text;
  m.verdict = "FIXED" + crcs + " (old" + (olds.empty() ? " none" : olds) + ")";
  return m;
}

ModelLookup LookupIn(const std::string& dir) {
  const fs::path root = fs::canonical(dir);  // the links to it are no part of it
  return [root](const std::string& name) -> std::optional<ModelFile> {
    const std::optional<fs::path> file = Find(root, name);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) throw std::runtime_error("the model cannot read " + file->string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ModelFile{BitwiseCrc(bytes.str()), bytes.str().size()};
  };
}

ModelCopies CopiesIn(const std::string& dir) {
  const fs::path root = fs::canonical(dir);
  return [root](const std::string& name) {
    std::vector<std::string> copies;
    const std::optional<std::vector<std::string>> parts = Collapsed(name);
    if (!parts || parts->empty()) return copies;
    fs::path folder = root;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      const std::optional<std::string> entry = Entry(folder, (*parts)[i], true);
      if (!entry) return copies;
      folder /= *entry;
    }
    const std::string last = Upper(parts->back());
    const std::size_t dot = last.rfind('.');
    const std::size_t replaceable =
        dot == std::string::npos ? 0 : std::min<std::size_t>(3, last.size() - dot - 1);
    std::vector<std::pair<unsigned long, std::string>> postfix;
    std::vector<std::string> others;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      const std::string upper = Upper(entry);
      const std::string digits = upper.substr(std::min(upper.size(), last.size() + 1));
      if (upper.size() > last.size() + 1 && upper.compare(0, last.size() + 1, last + ".") == 0 &&
          digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos) {
        postfix.emplace_back(std::stoul(digits), entry);
        continue;
      }
      if (replaceable == 0 || upper.size() != last.size() || upper == last ||
          upper.compare(0, last.size() - replaceable, last, 0, last.size() - replaceable) != 0)
        continue;
      bool alike = true;
      for (std::size_t i = last.size() - replaceable; i < last.size(); ++i)
        alike =
            alike && (upper[i] == last[i] || std::isalnum(static_cast<unsigned char>(upper[i])));
      if (alike) others.push_back(entry);
    }
    std::sort(postfix.begin(), postfix.end());
    std::sort(others.begin(), others.end());
    const std::string folderPart = name.substr(0, name.rfind('/') + 1);
    for (const auto& [number, entry] : postfix) copies.push_back(folderPart + entry);
    for (const std::string& entry : others) copies.push_back(folderPart + entry);
    return copies;
  };
}

std::uint32_t BitwiseCrc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
