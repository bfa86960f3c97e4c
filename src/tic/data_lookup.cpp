#include "tic/data_lookup.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "platform/dos_errors.h"
#include "text/ascii.h"
#include "text/decimal_string.h"

namespace {

DataAnswer Answer(DataKind kind, std::uint16_t code = 0) {
  DataAnswer answer;
  answer.kind = kind;
  answer.code = code;
  return answer;
}

DataAnswer Stop(DataLookupState& state, RunStop why) {
  state.stop = why;
  return Answer(DataKind::kStop);
}

DataAnswer Found(std::uint32_t crc, std::uint64_t size) {
  DataAnswer answer = Answer(DataKind::kFound);
  answer.crc = crc;
  answer.size = size;
  return answer;
}

DataAnswer Differs(std::uint64_t size) {
  DataAnswer answer = Answer(DataKind::kSizeDiffers);
  answer.size = size;
  return answer;
}

// Opens the data file; a run out of descriptors first lets go of the files
// the memo holds.
std::uint16_t Open(DataLookupState& state, const unsigned char* name, std::size_t length,
                   DataFile& data) {
  const std::uint16_t error = OpenDataFile(name, length, data);
  if (!FreedDescriptors(error, *state.memo)) return error;
  return OpenDataFile(name, length, data);
}

// The CRC of the data file named, from the memo or read now.
DataAnswer DataFileCrc(DataLookupState& state, const unsigned char* name, std::size_t length,
                       const SizeClaims& claims) {
  if (length > kShortStringCapacity) return Answer(DataKind::kNotFound);
  const ShortString held = MakeShortString(name, length);
  if (const RememberedCrc* known = RecallCrcByName(*state.memo, held)) {
    if (!SizeAgrees(claims, known->stamp.size)) return Differs(known->stamp.size);
    return Found(known->crc, known->stamp.size);
  }
  DataFile data;
  switch (const std::uint16_t error = Open(state, name, length, data)) {
    case 0:
      break;
    case kDosFileNotFound:
      return Answer(DataKind::kNotFound);
    case kDosSharingViolation:
      // Open for writing by its receiver: not yet the sender's whole file.
      return Answer(DataKind::kChanging);
    default:
      return Answer(DataKind::kFailed, error);
  }
  const std::uint64_t size = data.stamp.size;
  // A payload whose size a Size line does not give is not read.
  if (!SizeAgrees(claims, size)) {
    CloseDataFile(data);
    return Differs(size);
  }
  std::uint32_t crc = 0;
  if (const RememberedCrc* known = RecallCrcByStamp(*state.memo, data.stamp)) {
    crc = known->crc;
  } else {
    const FileCrc computed = ComputeFileCrc(data);
    if (computed.stop != CrcStop::kNone) CloseDataFile(data);
    switch (computed.stop) {
      case CrcStop::kNone:
        break;
      case CrcStop::kReadFailed:
        return Answer(DataKind::kFailed, computed.code);
      case CrcStop::kNoMemory:
        // Behind the name on the status line; the TIC file keeps its old text.
        (void)ConsoleShowMessage(MessageStart::AtCursor,
                                 MakeShortString("Not enough memory for CRC check !"), nullptr, 0,
                                 ShortString{});
        return Stop(state, RunStop::kNoMemory);
      case CrcStop::kBreakKey:
        (void)ConsoleCheckBreakKey();
        return Stop(state, RunStop::kInterrupted);
    }
    if (!DataReadWholeAndUnchanged(data)) {
      CloseDataFile(data);
      return Answer(DataKind::kChanging);
    }
    crc = computed.crc;
  }
  RememberCrc(*state.memo, held, data.stamp, data.handle, crc);
  return Found(crc, size);
}

// What the status line shows after the name, for a TIC file kept for it.
const char* KeptFor(DataKind kind) {
  switch (kind) {
    case DataKind::kNotFound:
      return " (not found!)\r\n";
    case DataKind::kSizeDiffers:
      return " (size differs!)\r\n";
    case DataKind::kChanging:
      return " (changing!)\r\n";
    default:
      return nullptr;
  }
}

// " -> " and the name; one longer than any name a file can have (which names
// none) as its first 255 bytes and "...(N bytes)", so that no TIC file can
// fill the screen or a log.
bool ShowName(const unsigned char* name, std::size_t length) {
  if (length <= kShortStringCapacity)
    return ConsoleWriteWithName(MakeShortString(" -> "), name, length);
  char digits[kDecimalDigitsMax];
  ShortString cut = MakeShortString("...(");
  AppendBytes(cut, digits, PutDecimal(length, 1, digits));
  Append(cut, MakeShortString(" bytes)"));
  return ConsoleWriteWithName(MakeShortString(" -> "), name, kShortStringCapacity) &&
         ConsoleWrite(cut);
}

}  // namespace

DataAnswer AskDataFile(void* context, const unsigned char* name, std::size_t length,
                       const SizeClaims& claims, bool lookUp) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (!ShowName(name, length)) return Stop(state, RunStop::kInterrupted);
  // The TIC file will be kept as it is: the names after the one that
  // decided it are shown, and neither looked up nor read.
  if (!lookUp)
    return ConsoleWriteChar(kCr) ? Answer(DataKind::kNotFound) : Stop(state, RunStop::kInterrupted);
  const DataAnswer answer = DataFileCrc(state, name, length, claims);
  bool goOn = true;
  if (answer.kind == DataKind::kFound) goOn = ConsoleWriteChar(kCr);
  // A line end, not a CR: what kept the TIC file stays on the screen.
  if (const char* kept = KeptFor(answer.kind)) goOn = ConsoleWrite(MakeShortString(kept));
  return goOn ? answer : Stop(state, RunStop::kInterrupted);
}
