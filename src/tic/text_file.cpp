/*
 * Moves text between a host file and the 128-byte buffer inside TextFile. Both opens start in
 * StartOpen and set the state to Reading or Writing only once the host has given a handle. Line
 * reads and end tests get their bytes through HaveByte, which alone refills the buffer; writes
 * collect in WriteBytes and leave through WriteOut. Both directions share position, so reads and
 * writes check the state before using it. CloseText flushes if needed and leaves the closing
 * itself to DiscardText.
 */
#include "tic/text_file.h"

#include <cassert>
#include <cstring>

#include "io/io_result.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "text/ascii.h"

namespace {

// Closes the file if open and takes the name; false when the name holds a
// NUL, which would make it another name.
bool StartOpen(TextFile& file, const ShortString& name) {
  // The test is needed because CloseText sets kFileNotOpen on a closed file. Text still waiting
  // for the earlier file is written out here, before position is zeroed below.
  if (file.state != TextState::Closed) CloseText(file);
  static_assert(kTextNameMax >= kShortStringCapacity, "every ShortString name fits");
  if (!ToCString(name, file.name)) {
    SetIoResult(kDosFileNotFound);
    return false;
  }
  file.position = 0;
  file.fill = 0;
  file.lineContinues = false;
  file.lastLineEnd = LineEnd::None;
  file.endMarkSeen = false;
  file.stamp = FileStamp{};
  file.taken = 0;
  file.unflushed = false;
  return true;
}

// True when a byte is buffered, refilling once if needed; a failed refill
// sets its code and counts as the physical end.
bool HaveByte(TextFile& file) {
  if (file.position < file.fill) return true;
  // The text is what the file held when it was opened, no more: appended
  // bytes are not this text, and its end takes no read.
  if (file.taken >= file.stamp.size) {
    // With both at 0, TextOffset gives taken, which is the end of the text.
    file.position = file.fill = 0;
    return false;
  }
  std::size_t got = 0;
  std::uint64_t left = file.stamp.size - file.taken;
  // A 300-byte file is taken as 128, 128 and 44 bytes. The comparison is made in 64 bits, so the
  // remainder is narrowed only once it is known to be below 128.
  std::size_t expected = left < kTextBufferSize ? static_cast<std::size_t>(left) : kTextBufferSize;
  std::uint16_t error = HostRead(file.handle, file.buffer, expected, expected, got);
  SetIoResult(error);
  file.taken += got;
  file.position = 0;
  file.fill = static_cast<std::uint16_t>(got);
  assert(file.fill <= kTextBufferSize && file.taken <= file.stamp.size);
  return file.fill > 0;
}

void WriteOut(TextFile& file) {
  std::uint16_t waiting = file.position;
  // Zeroed before the write, so a block that fails or comes up short is dropped and a later flush
  // does not send it again.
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
    // Room is at least 1, since a full buffer is emptied before the loop goes on. With 100 bytes
    // waiting and 60 to add, 28 fill the block, it goes out, and 32 stay behind.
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
  if (!StartOpen(file, name)) return;
  HostHandle handle;
  std::uint16_t error = HostOpenRead(file.name, handle, file.stamp);
  if (error != 0) {
    SetIoResult(error);
    return;
  }
  file.handle = handle;
  file.state = TextState::Reading;
}

void CreateTextWrite(TextFile& file, const ShortString& name) {
  if (!StartOpen(file, name)) return;
  HostHandle handle;
  std::uint16_t error = HostCreate(file.name, handle);
  if (error != 0) {
    SetIoResult(error);
    return;
  }
  file.handle = handle;
  file.state = TextState::Writing;
}

bool TextAtEnd(TextFile& file) {
  // Answering true ends a caller's loop that reads until the end; with a code pending it would get
  // nothing but empty lines.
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
    // Tested before the length, so 255 bytes followed by a CR are one whole line. Of 256 bytes,
    // the last stays unread and comes as a second piece.
    if (c == kCr || c == kLf || c == kEndOfText) break;
    if (line.length == kShortStringCapacity) {
      // The line goes on past 255 bytes: the rest comes with the next read.
      file.lineContinues = true;
      return;
    }
    line.chars[line.length++] = c;
    ++file.position;
  }
  // No line end was met: the bytes ran out or a read failed, and lastLineEnd stays None.
  if (IoPending() || file.position >= file.fill) return;
  unsigned char end = file.buffer[file.position];
  // The mark is not stepped over, so later reads and end tests meet it again and the text stays
  // ended.
  if (end == kEndOfText) {
    file.lastLineEnd = LineEnd::EndMark;
    file.endMarkSeen = true;
    return;
  }
  // Steps past the CR or LF. If a CR was the last byte of its block, HaveByte below brings in the
  // next block to look for the LF.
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

std::uint64_t TextOffset(const TextFile& file) {
  // Subtracting fill gives the offset where the buffered block starts. With 256 bytes taken, a
  // block of 128 and position 5, the next byte is at 133.
  return file.taken - file.fill + file.position;
}

void SeekText(TextFile& file, std::uint64_t offset) {
  if (file.state != TextState::Reading) {
    SetIoResult(kNotOpenForReading);
    return;
  }
  SetIoResult(HostSeek(file.handle, offset));
  // HaveByte works out what is left from taken, so it must follow the move; emptying the buffer
  // makes the next read start at the new offset.
  file.taken = offset;
  file.position = file.fill = 0;
  file.lineContinues = false;
}

void WriteText(TextFile& file, const ShortString& text) {
  WriteBytes(file, text.chars, text.length);
}

void WriteTextLine(TextFile& file, const ShortString& text) {
  static const unsigned char kLineEnd[] = {kCr, kLf};
  WriteText(file, text);
  // Does nothing if WriteText left a code pending, so a failed text gets no line end.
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
  // A full block that already went out leaves unflushed true, so exactly 128 bytes are still
  // synced although none is waiting.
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
  file.handle = kNoHandle;
  file.fill = 0;
  file.position = 0;
}
