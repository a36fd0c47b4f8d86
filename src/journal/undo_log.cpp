#include "journal/undo_log.h"

#include <cstring>

#include "support/little_endian.h"

namespace zelpor {
namespace {

constexpr char kSignature[] = "ZUND";
constexpr std::uint16_t kFormat = 1;
constexpr std::uint8_t kEntryMark[] = {'U', 'E'};
constexpr int kBefore[2] = {16, 528};
constexpr int kAfter[2] = {272, 784};

using UndoRecord = std::array<std::uint8_t, kUndoRecordSize>;

bool SameStorage(const TextBlock& a, const TextBlock& b) {
  return std::memcmp(a.Storage(), b.Storage(), kTextRecordSize) == 0;
}

}  // namespace

RecordsNow CompareRecords(const UndoEntry& entry, const TextBlock now[2]) {
  int as_before = 0;
  int as_written = 0;
  for (int i = 0; i < entry.count; ++i) {
    const bool before = SameStorage(now[i], entry.before[i]);
    const bool after = SameStorage(now[i], entry.after[i]);
    if (!before && !after) return RecordsNow::kChangedSince;
    // A record the rewrite left as it was counts as both.
    as_before += before ? 1 : 0;
    as_written += after ? 1 : 0;
  }
  if (as_written == entry.count) return RecordsNow::kAsWritten;
  if (as_before == entry.count) return RecordsNow::kAsBefore;
  return RecordsNow::kHalfWritten;
}

void UndoLog::Start(Text path, const UndoHeader& header) {
  header_ = header;
  entries_ = 0;
  header_written_ = false;
  file_.Name(path);
  if (file_.dos().FileExists(path)) {
    file_.Open(kUndoRecordSize);
  } else {
    file_.Create(kUndoRecordSize);
    WriteHeader();
  }
}

void UndoLog::WriteHeader() {
  const UndoHeader& header = header_;
  UndoRecord record{};
  std::memcpy(record.data(), kSignature, 4);
  StoreU16(&record[4], kFormat);
  StoreU16(&record[6], static_cast<std::uint16_t>(header.begin.year));
  record[8] = static_cast<std::uint8_t>(header.begin.month);
  record[9] = static_cast<std::uint8_t>(header.begin.day);
  record[10] = static_cast<std::uint8_t>(header.begin.hour);
  record[11] = static_cast<std::uint8_t>(header.begin.minute);
  record[12] = static_cast<std::uint8_t>(header.begin.second);
  record[13] = static_cast<std::uint8_t>(header.begin.weekday);
  StoreU16(&record[14], header.traffic.length);
  std::memcpy(&record[16], header.traffic.record.data(), kTrafficRecordSize);
  file_.Seek(0);
  file_.Write(record.data());
  header_written_ = true;
}

void UndoLog::BeforeRewrite(const RecordChange* changes, int count) {
  if (!header_written_) {
    file_.Truncate(0);
    WriteHeader();
  }
  UndoRecord record{};
  std::memcpy(&record[0], kEntryMark, 2);
  StoreU16(&record[2], static_cast<std::uint16_t>(message_.message_number));
  record[4] = message_.board_number;
  record[5] = static_cast<std::uint8_t>(count);
  for (int i = 0; i < count && i < 2; ++i) {
    StoreU16(&record[static_cast<std::size_t>(6 + 2 * i)], changes[i].record);
    std::memcpy(&record[static_cast<std::size_t>(kBefore[i])], changes[i].before->Storage(), kTextRecordSize);
    std::memcpy(&record[static_cast<std::size_t>(kAfter[i])], changes[i].after->Storage(), kTextRecordSize);
  }
  ++entries_;
  file_.Seek(entries_);
  file_.Write(record.data());
}

bool ReadUndoHeader(RecordFile& file, UndoHeader* header, std::uint32_t* entries) {
  const std::uint64_t size = file.Size();
  if (size < kUndoRecordSize) return false;
  UndoRecord record;
  file.Seek(0);
  file.Read(record.data());
  if (std::memcmp(record.data(), kSignature, 4) != 0 || LoadU16(&record[4]) != kFormat) return false;
  header->begin.year = LoadU16(&record[6]);
  header->begin.month = record[8];
  header->begin.day = record[9];
  header->begin.hour = record[10];
  header->begin.minute = record[11];
  header->begin.second = record[12];
  header->begin.weekday = record[13];
  header->traffic.length = LoadU16(&record[14]);
  if (header->traffic.length != kNoTrafficFile && header->traffic.length > kTrafficRecordSize) return false;
  std::memcpy(header->traffic.record.data(), &record[16], kTrafficRecordSize);
  // A cut last entry (a run killed while it wrote it) is not counted.
  *entries = static_cast<std::uint32_t>(size / kUndoRecordSize - 1);
  return true;
}

bool ReadUndoEntry(RecordFile& file, std::uint32_t n, UndoEntry* entry) {
  UndoRecord record;
  file.Seek(n);
  file.Read(record.data());
  if (std::memcmp(record.data(), kEntryMark, 2) != 0) return false;
  entry->message_number = LoadI16(&record[2]);
  entry->board_number = record[4];
  entry->count = record[5];
  if (entry->count < 1 || entry->count > 2) return false;
  for (int i = 0; i < entry->count; ++i) {
    entry->record[i] = LoadU16(&record[static_cast<std::size_t>(6 + 2 * i)]);
    std::memcpy(entry->before[i].Storage(), &record[static_cast<std::size_t>(kBefore[i])], kTextRecordSize);
    std::memcpy(entry->after[i].Storage(), &record[static_cast<std::size_t>(kAfter[i])], kTextRecordSize);
  }
  return true;
}

}  // namespace zelpor
