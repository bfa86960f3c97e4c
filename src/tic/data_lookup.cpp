#include "tic/data_lookup.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "io/console.h"
#include "platform/dos_errors.h"
#include "text/ascii.h"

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

// The CRC of the data file named, from the memo or read now.
DataAnswer DataFileCrc(DataLookupState& state, const unsigned char* name, std::size_t length) {
  if (length > kShortStringCapacity) return Answer(DataKind::kNotFound);
  const ShortString held = MakeShortString(name, length);
  DataAnswer answer = Answer(DataKind::kFound);
  if (RecallCrcByName(*state.memo, held, answer.crc)) return answer;
  DataFile data;
  if (const std::uint16_t error = OpenDataFile(name, length, data))
    return Answer(error == kDosFileNotFound ? DataKind::kNotFound : DataKind::kFailed, error);
  answer.size = data.stamp.size;
  if (!RecallCrcByStamp(*state.memo, data.stamp, answer.crc)) {
    const FileCrc computed = ComputeFileCrc(data);
    switch (computed.stop) {
      case CrcStop::kNone:
        answer.crc = computed.crc;
        break;
      case CrcStop::kReadFailed:
        CloseDataFile(data);
        return Answer(DataKind::kFailed, computed.code);
      case CrcStop::kNoMemory:
        CloseDataFile(data);
        // Behind the name on the status line; the TIC file keeps its old text.
        (void)ConsoleShowMessage(MessageStart::AtCursor,
                                 MakeShortString("Not enough memory for CRC check !"), nullptr, 0,
                                 ShortString{});
        return Stop(state, RunStop::kNoMemory);
      case CrcStop::kBreakKey:
        CloseDataFile(data);
        if (!ConsoleCheckBreakKey()) return Stop(state, RunStop::kInterrupted);
        answer.crc = computed.crc;
        break;
    }
  }
  RememberCrc(*state.memo, held, data.stamp, answer.crc);
  CloseDataFile(data);
  return answer;
}

}  // namespace

DataAnswer AskDataFile(void* context, const unsigned char* name, std::size_t length, bool lookUp) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (!ConsoleWriteWithName(MakeShortString(" -> "), name, length))
    return Stop(state, RunStop::kInterrupted);
  // The TIC file will be kept as it is: the names after a missing one are
  // shown, and neither looked up nor read.
  if (!lookUp)
    return ConsoleWriteChar(kCr) ? Answer(DataKind::kNotFound) : Stop(state, RunStop::kInterrupted);
  const DataAnswer answer = DataFileCrc(state, name, length);
  bool goOn = true;
  if (answer.kind == DataKind::kFound) goOn = ConsoleWriteChar(kCr);
  // A line end, not a CR: what is missing stays on the screen.
  if (answer.kind == DataKind::kNotFound) goOn = ConsoleWrite(MakeShortString(" (not found!)\r\n"));
  return goOn ? answer : Stop(state, RunStop::kInterrupted);
}
