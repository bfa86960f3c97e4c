#include "tic/text_file.h"

#include <cstring>

#include "io/io_result.h"
#include "platform/files.h"

namespace {

constexpr unsigned char kCr = 0x0D, kLf = 0x0A, kEndOfText = 0x1A;

// The name up to its first NUL, at most 79 bytes, NUL-terminated.
void StoreName(TextFile& file, const ShortString& name) {
  std::size_t n = name.length < kTextNameMax ? name.length : kTextNameMax;
  const void* nul = std::memchr(name.chars, 0, n);
  if (nul != nullptr)
    n = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - name.chars);
  std::memcpy(file.name, name.chars, n);
  file.name[n] = 0;
}

void StartOpen(TextFile& file, const ShortString& name) {
  if (file.state != TextState::Closed) CloseText(file);
  StoreName(file, name);
  file.position = 0;
  file.fill = 0;
  file.lineContinues = false;
  file.lastLineEnd = LineEnd::None;
  file.endMarkSeen = false;
  file.size = 0;
  file.taken = 0;
  file.identity = FileIdentity{};
  file.unflushed = false;
}

// True when a byte is buffered, refilling once if needed; a failed refill
// sets its code and counts as the physical end.
bool HaveByte(TextFile& file) {
  if (file.position < file.fill) return true;
  // The text is what the file held when it was opened: its end takes no read.
  if (file.taken >= file.size) {
    file.position = file.fill = 0;
    return false;
  }
  std::size_t got = 0;
  std::uint64_t left = file.size - file.taken;
  std::size_t expected = left < kTextBufferSize ? static_cast<std::size_t>(left) : kTextBufferSize;
  std::uint16_t error = HostRead(file.handle, file.buffer, kTextBufferSize, expected, got);
  SetIoResult(error);
  file.taken += got;
  file.position = 0;
  file.fill = static_cast<std::uint16_t>(got);
  return file.fill > 0;
}

void WriteOut(TextFile& file) {
  std::uint16_t waiting = file.position;
  file.position = 0;
  if (waiting == 0) return;
  std::size_t written = 0;
  std::uint16_t error = HostWrite(file.handle, file.buffer, waiting, written);
  if (error != 0) {
    SetIoResult(error);
  } else if (written < waiting) {
    SetIoResult(kDiskFull);
  }
}

void WriteBytes(TextFile& file, const unsigned char* bytes, std::size_t count) {
  if (IoPending()) return;
  if (file.state != TextState::Writing) {
    SetIoResult(kNotOpenForWriting);
    return;
  }
  while (count > 0) {
    std::size_t room = kTextBufferSize - file.position;
    std::size_t take = count < room ? count : room;
    std::memcpy(file.buffer + file.position, bytes, take);
    file.position = static_cast<std::uint16_t>(file.position + take);
    bytes += take;
    count -= take;
    file.unflushed = true;
    if (file.position == kTextBufferSize) {
      WriteOut(file);
      if (IoPending()) return;
    }
  }
}

}  // namespace

void OpenTextRead(TextFile& file, const ShortString& name) {
  StartOpen(file, name);
  int handle;
  std::uint64_t size = 0;
  std::uint16_t error = HostOpenRead(file.name, handle, size, file.identity);
  if (error != 0) {
    SetIoResult(error);
    return;
  }
  file.handle = handle;
  file.size = size;
  file.state = TextState::Reading;
}

void CreateTextWrite(TextFile& file, const ShortString& name) {
  StartOpen(file, name);
  int handle;
  std::uint16_t error = HostCreate(file.name, handle);
  if (error != 0) {
    SetIoResult(error);
    return;
  }
  file.handle = handle;
  file.state = TextState::Writing;
}

bool TextAtEnd(TextFile& file) {
  if (IoPending()) return true;
  if (file.state != TextState::Reading) {
    SetIoResult(kNotOpenForReading);
    return true;
  }
  if (!HaveByte(file)) return true;
  if (file.buffer[file.position] != kEndOfText) return false;
  file.endMarkSeen = true;
  return true;
}

void ReadTextLine(TextFile& file, ShortString& line) {
  line.length = 0;
  if (IoPending()) return;
  if (file.state != TextState::Reading) {
    SetIoResult(kNotOpenForReading);
    return;
  }
  file.lineContinues = false;
  file.lastLineEnd = LineEnd::None;
  while (HaveByte(file)) {
    unsigned char c = file.buffer[file.position];
    if (c == kCr || c == kLf || c == kEndOfText) break;
    if (line.length == kShortStringCapacity) {
      // The line goes on past 255 bytes: the rest comes with the next read.
      file.lineContinues = true;
      return;
    }
    line.chars[line.length++] = c;
    ++file.position;
  }
  if (IoPending() || file.position >= file.fill) return;
  unsigned char end = file.buffer[file.position];
  if (end == kEndOfText) {
    file.lastLineEnd = LineEnd::EndMark;
    file.endMarkSeen = true;
    return;
  }
  ++file.position;
  if (end == kLf) {
    file.lastLineEnd = LineEnd::Lf;
  } else if (HaveByte(file) && file.buffer[file.position] == kLf) {
    ++file.position;
    file.lastLineEnd = LineEnd::CrLf;
  } else {
    file.lastLineEnd = LineEnd::Cr;
  }
}

bool TextLineContinues(const TextFile& file) {
  return file.lineContinues;
}

void WriteText(TextFile& file, const ShortString& text) {
  WriteBytes(file, text.chars, text.length);
}

void WriteTextLine(TextFile& file, const ShortString& text) {
  static const unsigned char kLineEnd[] = {kCr, kLf};
  WriteText(file, text);
  WriteBytes(file, kLineEnd, sizeof kLineEnd);
}

void FlushText(TextFile& file) {
  if (file.state != TextState::Writing) {
    SetIoResult(kNotOpenForWriting);
    return;
  }
  WriteOut(file);
  bool diskFull = false;
  std::uint16_t error = HostSync(file.handle, diskFull);
  SetIoResult(diskFull ? kDiskFull : error);
  file.unflushed = false;
}

void CloseText(TextFile& file) {
  if (file.state == TextState::Closed) {
    SetIoResult(kFileNotOpen);
    return;
  }
  if (file.state == TextState::Writing && file.unflushed) FlushText(file);
  DiscardText(file);
}

void DiscardText(TextFile& file) {
  if (file.state == TextState::Closed) {
    SetIoResult(kFileNotOpen);
    return;
  }
  SetIoResult(HostClose(file.handle));
  file.state = TextState::Closed;
  file.handle = -1;
  file.fill = 0;
  file.position = 0;
}
