#include "driver/work_list.h"

#include <cstring>

#include "platform/dos_errors.h"
#include "platform/host_conventions.h"
#include "platform/memory.h"
#include "platform/working_directory.h"
#include "text/dos_pattern.h"

namespace {

constexpr char kTicPattern[] = "*.TIC";

// What one word turned out to be.
struct Word {
  bool file = false;
  const char* directory = nullptr;  // a FILE's directory part; nullptr: the current directory
  HostHandle handle = kNoHandle;
  std::uint16_t failure = 0;
  std::uint64_t device = 0, inode = 0;
  std::size_t part = 0;  // the part it went to; SIZE_MAX: none (done with its directory)
};

const char* LastSeparator(const char* word) {
  const char* last = nullptr;
  for (const char* at = word; *at != '\0'; ++at) {
    if (HostIsPathSeparator(*at)) last = at;
  }
  return last;
}

// The directory part of a FILE word, written into pool: up to its last
// separator, the separator kept where nothing else would be left (the root,
// "C:\"); nullptr when the word has none.
const char* DirectoryOf(const char* word, char*& pool) {
  const char* separator = LastSeparator(word);
  if (separator == nullptr) return nullptr;
  std::size_t length = static_cast<std::size_t>(separator - word);
  if (length == 0 || word[length - 1] == ':') ++length;
  char* directory = pool;
  std::memcpy(directory, word, length);
  directory[length] = '\0';
  pool += length + 1;
  return directory;
}

void Open(Word& w, const char* path) {
  w.failure = HostOpenWorkDirectory(path, w.handle);
  if (w.failure == 0) HostWorkDirectoryIdentity(w.handle, w.device, w.inode);
}

// A word that names a file (or a missing TIC file of a directory that is
// there), opened as its directory; else as a directory.
void Read(const char* text, Word& w, char*& pool) {
  Open(w, text);
  if (w.failure == 0) return;
  const std::uint16_t asDirectory = w.failure;
  const bool ticName = MatchesDosPattern(kTicPattern, FileNameOf(text));
  if (!HostIsFile(text) && !(asDirectory == kDosPathNotFound && ticName)) return;
  Word file;
  file.file = true;
  file.directory = DirectoryOf(text, pool);
  Open(file, file.directory == nullptr ? "." : file.directory);
  // A missing word whose directory part cannot be entered either is a
  // missing directory.
  if (!HostIsFile(text) && file.failure != 0) {
    w.failure = asDirectory;
    return;
  }
  w = file;
}

bool SameDirectory(const Word& a, const Word& b) {
  return a.failure == 0 && b.failure == 0 && a.device == b.device && a.inode == b.inode;
}

}  // namespace

const char* FileNameOf(const char* word) {
  const char* separator = LastSeparator(word);
  return separator == nullptr ? word : separator + 1;
}

bool MakeWorkList(const CommandLine& line, WorkList& list) {
  list = WorkList{};
  const auto count = static_cast<std::size_t>(line.pathCount);
  const std::size_t parts = count == 0 ? 1 : count;
  list.parts = static_cast<WorkPart*>(HostAllocate(parts * sizeof(WorkPart)));
  if (list.parts == nullptr) return false;
  if (count == 0) {
    list.parts[0] = WorkPart{};
    list.count = 1;
    return true;
  }
  std::size_t room = 0;
  for (std::size_t i = 0; i < count; ++i) room += std::strlen(line.paths[i]) + 2;
  auto* words = static_cast<Word*>(HostAllocate(count * sizeof(Word)));
  list.files = static_cast<const char**>(HostAllocate(count * sizeof(const char*)));
  list.pool = static_cast<char*>(HostAllocate(room));
  if (words == nullptr || list.files == nullptr || list.pool == nullptr) {
    HostRelease(words);
    ReleaseWorkList(list);
    return false;
  }
  char* pool = list.pool;
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = Word{};
    Read(line.paths[i], words[i], pool);
  }
  // The parts in order; a FILE joins its directory's part, named or not.
  for (std::size_t i = 0; i < count; ++i) {
    Word& w = words[i];
    w.part = SIZE_MAX;
    bool named = false;
    for (std::size_t j = 0; j < count && w.file; ++j) {
      if (!words[j].file && SameDirectory(words[j], w)) named = true;
    }
    for (std::size_t j = 0; j < i && w.file && !named && w.part == SIZE_MAX; ++j) {
      if (words[j].file && words[j].part != SIZE_MAX && SameDirectory(words[j], w))
        w.part = words[j].part;
    }
    if (w.file && (named || w.part != SIZE_MAX)) {
      if (w.handle != kNoHandle) HostCloseWorkDirectory(w.handle);
      continue;
    }
    w.part = list.count++;
    WorkPart& part = list.parts[w.part];
    part = WorkPart{};
    part.given = w.file ? w.directory : line.paths[i];
    part.handle = w.handle;
    part.failure = w.failure;
  }
  // Each files part's words together, in the order given.
  std::size_t used = 0;
  for (std::size_t p = 0; p < list.count; ++p) {
    WorkPart& part = list.parts[p];
    for (std::size_t i = 0; i < count; ++i) {
      if (!words[i].file || words[i].part != p) continue;
      if (part.files == nullptr) part.files = list.files + used;
      list.files[used++] = line.paths[i];
      ++part.fileCount;
    }
  }
  HostRelease(words);
  return true;
}

void ReleaseWorkList(WorkList& list) {
  for (std::size_t p = 0; p < list.count; ++p) {
    if (list.parts[p].handle != kNoHandle) HostCloseWorkDirectory(list.parts[p].handle);
  }
  HostRelease(list.parts);
  HostRelease(list.files);
  HostRelease(list.pool);
  list = WorkList{};
}
