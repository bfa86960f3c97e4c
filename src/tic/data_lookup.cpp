#include "tic/data_lookup.h"

#include "checksum/compute_file_crc.h"
#include "checksum/data_file.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/host_conventions.h"
#include "tic/renamed_copy.h"

namespace {

DataAnswer Answer(Outcome kind, DosError code = kDosNoError) {
  DataAnswer answer;
  answer.kind = kind;
  answer.code = code;
  return answer;
}

DataAnswer Stop(DataLookupState& state, RunStop why) {
  state.stop = why;
  return Answer(Outcome::kStopped);
}

DataAnswer Found(std::uint32_t crc, std::uint64_t size) {
  DataAnswer answer = Answer(Outcome::kRight);
  answer.crc = crc;
  answer.size = size;
  return answer;
}

DataAnswer Differs(std::uint64_t size) {
  DataAnswer answer = Answer(Outcome::kSizeDiffers);
  answer.size = size;
  return answer;
}

// Opens the data file; a run out of descriptors first lets go of the files
// the memo holds.
DosError Open(DataLookupState& state, const unsigned char* name, std::size_t length,
              DataFile& data) {
  const DosError error = OpenDataFile(*state.directory, name, length, data);
  if (!FreedDescriptors(error, *state.memo)) return error;
  return OpenDataFile(*state.directory, name, length, data);
}

// The CRC of the data file named, from the memo or read now.
DataAnswer DataFileCrc(DataLookupState& state, const unsigned char* name, std::size_t length,
                       const SizeClaims& claims) {
  if (length > kShortStringCapacity) return Answer(Outcome::kMissing);
  const ShortString held = MakeShortString(name, length);
  if (const RememberedCrc* known = RecallCrcByName(*state.memo, held)) {
    if (!SizeAgrees(claims, known->stamp.size)) return Differs(known->stamp.size);
    return Found(known->crc, known->stamp.size);
  }
  DataFile data;
  if (const DosError error = Open(state, name, length, data)) {
    if (error == kDosFileNotFound) return Answer(Outcome::kMissing);
    // Open for writing by its receiver: not yet the sender's whole file.
    if (error == kDosSharingViolation) return Answer(Outcome::kChanging);
    return Answer(Outcome::kFailed, error);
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
    const FileCrc computed = ComputeFileCrc(data, state.kernel);
    if (computed.stop != CrcStop::kNone) CloseDataFile(data);
    switch (computed.stop) {
      case CrcStop::kNone:
        break;
      case CrcStop::kReadFailed:
        return Answer(Outcome::kFailed, computed.code);
      case CrcStop::kNoMemory:
        return Stop(state, RunStop::kNoMemory);
      case CrcStop::kBreakKey:
        return Stop(state, RunStop::kInterrupted);
    }
    if (!DataReadWholeAndUnchanged(data)) {
      CloseDataFile(data);
      return Answer(Outcome::kChanging);
    }
    crc = computed.crc;
  }
  RememberCrc(*state.memo, held, data.stamp, data.handle, crc);
  return Found(crc, size);
}

DataAnswer Ask(void* context, const unsigned char* name, std::size_t length,
               const SizeClaims& claims, bool lookUp) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (!state.observer.named(state.observer.context, name, length))
    return Stop(state, RunStop::kInterrupted);
  // The TIC file will be kept as it is: the names after the one that
  // decided it are shown, and neither looked up nor read.
  if (!lookUp) return Answer(Outcome::kMissing);
  return DataFileCrc(state, name, length, claims);
}

bool Settle(void* context, Outcome decided) {
  DataLookupState& state = *static_cast<DataLookupState*>(context);
  if (state.observer.settled(state.observer.context, decided)) return true;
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
  if (HostListNamesLike(*state.directory, path, CopyPrefixLength(gathering.last), Gather,
                        &gathering))
    return answer;
  for (std::size_t i = 0; i < gathering.copies.count; ++i) {
    if (state.copiesTaken == kCopiesPerTicFile) break;
    ++state.copiesTaken;
    ShortString copy = MakeShortString(name, folder);
    Append(copy, gathering.copies.names[i]);
    if (copy.length != folder + gathering.copies.names[i].length) continue;
    const DataAnswer read = DataFileCrc(state, copy.chars, copy.length, claims);
    if (read.kind == Outcome::kStopped) {
      answer.kind = Outcome::kStopped;
      return answer;
    }
    if (read.kind == Outcome::kRight && read.crc == claim) {
      answer.kind = Outcome::kRenamed;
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
