#include "tic/data_lookup.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/host_conventions.h"
#include "text/ascii.h"
#include "text/decimal_string.h"
#include "tic/renamed_copy.h"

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

// What the status line shows after the name, once its FILE line is settled.
const char* SettledWith(DataKind kind) {
  switch (kind) {
    case DataKind::kNotFound:
      return " (not found!)\r\n";
    case DataKind::kSizeDiffers:
      return " (size differs!)\r\n";
    case DataKind::kChanging:
      return " (changing!)\r\n";
    case DataKind::kRenamed:
      return " (renamed copy!)\r\n";
    default:
      return "\r";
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

DataAnswer Ask(void* context, const unsigned char* name, std::size_t length,
               const SizeClaims& claims, bool lookUp) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (!ShowName(name, length)) return Stop(state, RunStop::kInterrupted);
  // The TIC file will be kept as it is: the names after the one that
  // decided it are shown, and neither looked up nor read.
  if (!lookUp)
    return ConsoleWriteChar(kCr) ? Answer(DataKind::kNotFound) : Stop(state, RunStop::kInterrupted);
  return DataFileCrc(state, name, length, claims);
}

bool Settle(void* context, DataKind decided) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (ConsoleWrite(MakeShortString(SettledWith(decided)))) return true;
  state.stop = RunStop::kInterrupted;
  return false;
}

// The entries of the payload's folder that may be copies of it, gathered in
// their order.
struct Gathering {
  ShortString last;  // the data name's last part
  CopyList copies;
};

void Gather(void* context, const char* entry, std::size_t length) {
  auto& gathering = *static_cast<Gathering*>(context);
  if (length <= kShortStringCapacity)
    OfferCopy(gathering.copies, gathering.last, MakeShortString(entry, length));
}

CopyAnswer FindCopy(void* context, const unsigned char* name, std::size_t length,
                    const SizeClaims& claims, std::uint32_t claim) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  CopyAnswer answer;
  char path[kShortStringCapacity + 1];
  const ShortString whole = MakeShortString(name, length);
  if (length > kShortStringCapacity || !ToCString(whole, path)) return answer;
  std::size_t folder = length;  // the folder part's length, its separator included
  while (folder > 0 && !HostIsPathSeparator(path[folder - 1])) --folder;
  Gathering gathering;
  gathering.last = MakeShortString(name + folder, length - folder);
  if (HostListNamesLike(path, CopyPrefixLength(gathering.last), Gather, &gathering) != 0)
    return answer;
  for (std::size_t i = 0; i < gathering.copies.count; ++i) {
    if (state.copiesTaken == kCopiesPerTicFile) break;
    ++state.copiesTaken;
    ShortString copy = MakeShortString(name, folder);
    Append(copy, gathering.copies.names[i]);
    if (copy.length != folder + gathering.copies.names[i].length) continue;
    const DataAnswer read = DataFileCrc(state, copy.chars, copy.length, claims);
    if (read.kind == DataKind::kStop) {
      answer.kind = DataKind::kStop;
      return answer;
    }
    if (read.kind == DataKind::kFound && read.crc == claim) {
      answer.kind = DataKind::kRenamed;
      answer.copy = copy;
      return answer;
    }
  }
  return answer;
}

}  // namespace

DataLookup RunLookup(DataLookupState& state) {
  return DataLookup{Ask, FindCopy, Settle, &state};
}
