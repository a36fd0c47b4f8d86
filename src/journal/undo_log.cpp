#include "journal/undo_log.h"

#include <algorithm>
#include <cstring>

#include "support/crc32.h"
#include "support/little_endian.h"

namespace zelpor {
namespace {

constexpr char kSignature[] = "ZUND";
constexpr std::uint8_t kEntryMark[] = {'U', 'E'};
constexpr std::uint8_t kCompleteMark[] = {'Z', 'E'};
constexpr std::uint8_t kUndoMark[] = {'Z', 'U'};
constexpr std::uint8_t kUndoEndedMark[] = {'Z', 'D'};
constexpr std::uint8_t kTailMark[] = {'U', 'T'};
constexpr int kBefore[2] = {16, 528};
constexpr int kAfter[2] = {272, 784};
constexpr int kHeaderCrc = 1036;
constexpr int kEntryCrc = 12;

bool SameStorage(const TextBlock& a, const TextBlock& b) {
  return std::memcmp(a.Storage(), b.Storage(), kTextRecordSize) == 0;
}

// An entry's or a mark's checksum: the run's number and the record's, then
// the record with its checksum field as zeros.
std::uint32_t RecordCrc(const UndoHeader& header, std::uint32_t n, const UndoRecord& record) {
  std::uint8_t numbers[8];
  StoreU32(numbers, header.run_number);
  StoreU32(numbers + 4, n);
  std::uint32_t crc = Crc32(0, numbers, sizeof numbers);
  crc = Crc32(crc, record.data(), kEntryCrc);
  const std::uint8_t zeros[4] = {0, 0, 0, 0};
  crc = Crc32(crc, zeros, 4);
  return Crc32(crc, record.data() + kEntryCrc + 4, kUndoRecordSize - kEntryCrc - 4);
}

void Seal(const UndoHeader& header, std::uint32_t n, UndoRecord& record) {
  StoreU32(&record[kEntryCrc], RecordCrc(header, n, record));
}

bool SealHolds(const UndoHeader& header, std::uint32_t n, const UndoRecord& record) {
  return LoadU32(&record[kEntryCrc]) == RecordCrc(header, n, record);
}

}  // namespace

void EncodeUndoHeader(const UndoHeader& header, UndoRecord& record) {
  record.fill(0);
  std::memcpy(record.data(), kSignature, 4);
  StoreU16(&record[4], kUndoFormat);
  StoreU16(&record[6], static_cast<std::uint16_t>(header.begin.year));
  record[8] = static_cast<std::uint8_t>(header.begin.month);
  record[9] = static_cast<std::uint8_t>(header.begin.day);
  record[10] = static_cast<std::uint8_t>(header.begin.hour);
  record[11] = static_cast<std::uint8_t>(header.begin.minute);
  record[12] = static_cast<std::uint8_t>(header.begin.second);
  record[13] = static_cast<std::uint8_t>(header.begin.weekday);
  StoreU16(&record[14], header.traffic.length);
  std::memcpy(&record[16], header.traffic.record.data(), kTrafficRecordSize);
  StoreU32(&record[416], header.entries);
  StoreU32(&record[420], header.run_number);
  StoreU64(&record[424], header.base.directory_device);
  StoreU64(&record[432], header.base.directory_inode);
  StoreU64(&record[440], header.base.text_device);
  StoreU64(&record[448], header.base.text_inode);
  StoreU32(&record[456], header.list_crc);
  record[460] = static_cast<std::uint8_t>((header.reset ? 1 : 0) | (header.has_list_crc ? 2 : 0) |
                                         (header.has_listed_headers ? 4 : 0));
  StoreU32(&record[464], static_cast<std::uint32_t>(header.traffic.tail.size()));
  StoreU32(&record[468], header.list_length);
  StoreU32(&record[472], header.headers_crc);
  SealUndoHeader(record);
}

HeaderCheck DecodeUndoHeader(const UndoRecord& record, UndoHeader* header, std::uint16_t* format) {
  if (std::memcmp(record.data(), kSignature, 4) != 0) return HeaderCheck::kNoUndoLog;
  *format = LoadU16(&record[4]);
  if (*format != kUndoFormat && *format != kLastReleaseUndoFormat) return HeaderCheck::kOtherFormat;
  header->format = *format;
  if (*format == kUndoFormat && LoadU32(&record[kHeaderCrc]) != Crc32(0, record.data(), kHeaderCrc))
    return HeaderCheck::kDamaged;
  header->begin.year = LoadU16(&record[6]);
  header->begin.month = record[8];
  header->begin.day = record[9];
  header->begin.hour = record[10];
  header->begin.minute = record[11];
  header->begin.second = record[12];
  header->begin.weekday = record[13];
  header->traffic.length = LoadU16(&record[14]);
  if (header->traffic.length != kNoTrafficFile && header->traffic.length > kTrafficRecordSize)
    return HeaderCheck::kDamaged;
  std::memcpy(header->traffic.record.data(), &record[16], kTrafficRecordSize);
  // The last release's header ends here; its entries are what the file holds.
  if (*format == kLastReleaseUndoFormat) {
    header->entries = 0;
    header->run_number = 0;
    header->base = BaseIdentity{};
    header->reset = false;
    header->has_list_crc = false;
    header->has_listed_headers = false;
    return HeaderCheck::kGood;
  }
  header->entries = LoadU32(&record[416]);
  header->run_number = LoadU32(&record[420]);
  header->base.directory_device = LoadU64(&record[424]);
  header->base.directory_inode = LoadU64(&record[432]);
  header->base.text_device = LoadU64(&record[440]);
  header->base.text_inode = LoadU64(&record[448]);
  header->list_crc = LoadU32(&record[456]);
  header->reset = (record[460] & 1) != 0;
  header->has_list_crc = (record[460] & 2) != 0;
  header->has_listed_headers = (record[460] & 4) != 0;
  header->list_length = LoadU32(&record[468]);
  header->headers_crc = LoadU32(&record[472]);
  // Its bytes are read from their own records, when the file holds them.
  header->tail_length = LoadU32(&record[464]);
  header->traffic.tail.clear();
  return HeaderCheck::kGood;
}

void EncodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntry& entry, UndoRecord& record) {
  record.fill(0);
  std::memcpy(&record[0], kEntryMark, 2);
  StoreU16(&record[2], static_cast<std::uint16_t>(entry.message_number));
  record[4] = entry.board_number;
  record[5] = static_cast<std::uint8_t>(entry.count);
  StoreU16(&record[10], entry.header_record);
  for (int i = 0; i < entry.count && i < 2; ++i) {
    StoreU16(&record[static_cast<std::size_t>(6 + 2 * i)], entry.record[i]);
    std::memcpy(&record[static_cast<std::size_t>(kBefore[i])], entry.before[i].Storage(), kTextRecordSize);
    std::memcpy(&record[static_cast<std::size_t>(kAfter[i])], entry.after[i].Storage(), kTextRecordSize);
  }
  Seal(header, n, record);
}

EntryCheck DecodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoEntry* entry) {
  if (std::memcmp(record.data(), kEntryMark, 2) != 0) {
    UndoMark mark;
    return DecodeUndoMark(header, n, record, &mark) ? EntryCheck::kNoEntry : EntryCheck::kDamaged;
  }
  const bool last_release = header.format == kLastReleaseUndoFormat;
  if (!last_release && !SealHolds(header, n, record)) return EntryCheck::kDamaged;
  DecodeOwnUndoEntry(record, entry);
  if (last_release) {
    // It named no header record, and counted no message without a rewrite.
    entry->header_record = 0;
    if (entry->count < 1) return EntryCheck::kDamaged;
  }
  if (entry->count < 0 || entry->count > 2) return EntryCheck::kDamaged;
  // A message counted but not rewritten names no record.
  if (entry->count == 0 && (LoadU16(&record[6]) != 0 || LoadU16(&record[8]) != 0)) return EntryCheck::kDamaged;
  // The two records of a message are its last two, in order.
  if (entry->count == 2 && entry->record[1] != static_cast<std::uint16_t>(entry->record[0] + 1))
    return EntryCheck::kDamaged;
  return EntryCheck::kGood;
}

void DecodeOwnUndoEntry(const UndoRecord& record, UndoEntry* entry) {
  entry->message_number = LoadI16(&record[2]);
  entry->board_number = record[4];
  entry->count = record[5];
  entry->header_record = HeaderRecordOfEntry(record);
  entry->record[1] = 0;
  for (int i = 0; i < entry->count && i < 2; ++i) {
    entry->record[i] = LoadU16(&record[static_cast<std::size_t>(6 + 2 * i)]);
    std::memcpy(entry->before[i].Storage(), &record[static_cast<std::size_t>(kBefore[i])], kTextRecordSize);
    std::memcpy(entry->after[i].Storage(), &record[static_cast<std::size_t>(kAfter[i])], kTextRecordSize);
  }
}

std::uint16_t HeaderRecordOfEntry(const UndoRecord& record) { return LoadU16(&record[10]); }

int RecordCountOfEntry(const UndoRecord& record) { return record[5]; }

std::uint8_t BoardOfEntry(const UndoRecord& record) { return record[4]; }

void SealUndoHeader(UndoRecord& record) { StoreU32(&record[kHeaderCrc], Crc32(0, record.data(), kHeaderCrc)); }

void SealUndoRecord(const UndoHeader& header, std::uint32_t n, UndoRecord& record) { Seal(header, n, record); }

std::uint32_t TailRecords(std::uint64_t tail_length) {
  return static_cast<std::uint32_t>((tail_length + kTailPerRecord - 1) / kTailPerRecord);
}

void EncodeUndoTail(const UndoHeader& header, std::uint32_t n, std::uint32_t part, UndoRecord& record) {
  record.fill(0);
  std::memcpy(&record[0], kTailMark, 2);
  const std::size_t at = part * kTailPerRecord;
  const std::size_t size = std::min(kTailPerRecord, header.traffic.tail.size() - at);
  std::memcpy(&record[16], header.traffic.tail.data() + at, size);
  Seal(header, n, record);
}

bool DecodeUndoTail(const UndoHeader& header, std::uint32_t n, std::uint32_t part, const UndoRecord& record,
                    std::string* tail) {
  if (std::memcmp(record.data(), kTailMark, 2) != 0 || !SealHolds(header, n, record)) return false;
  const std::size_t at = part * kTailPerRecord;
  if (at >= tail->size()) return false;
  const std::size_t size = std::min(kTailPerRecord, tail->size() - at);
  std::memcpy(tail->data() + at, &record[16], size);
  return true;
}

std::uint32_t ListCrc(const std::uint16_t* entries, std::uint32_t count) {
  std::uint32_t crc = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t bytes[2];
    StoreU16(bytes, entries[i]);
    crc = Crc32(crc, bytes, 2);
  }
  return crc;
}

void EncodeUndoMark(const UndoHeader& header, std::uint32_t n, UndoMark mark, UndoRecord& record,
                    const std::array<std::uint8_t, kTrafficRecordSize>* end) {
  record.fill(0);
  const std::uint8_t* signature = mark == UndoMark::kRunComplete ? kCompleteMark
                                  : mark == UndoMark::kUndoBegan ? kUndoMark
                                                                 : kUndoEndedMark;
  std::memcpy(&record[0], signature, 2);
  if (mark == UndoMark::kRunComplete && end != nullptr) {
    record[2] = 1;
    std::memcpy(&record[16], end->data(), kTrafficRecordSize);
  }
  Seal(header, n, record);
}

bool DecodeUndoMark(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoMark* mark,
                    std::array<std::uint8_t, kTrafficRecordSize>* end, bool* has_end) {
  if (std::memcmp(record.data(), kCompleteMark, 2) == 0) {
    *mark = UndoMark::kRunComplete;
  } else if (std::memcmp(record.data(), kUndoMark, 2) == 0) {
    *mark = UndoMark::kUndoBegan;
  } else if (std::memcmp(record.data(), kUndoEndedMark, 2) == 0) {
    *mark = UndoMark::kUndoEnded;
  } else {
    return false;
  }
  if (!SealHolds(header, n, record)) return false;
  if (*mark == UndoMark::kRunComplete && record[2] == 1 && end != nullptr && has_end != nullptr) {
    std::memcpy(end->data(), &record[16], kTrafficRecordSize);
    *has_end = true;
  }
  return true;
}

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

bool NamesLastRecordsOf(const UndoEntry& entry, const MessageHeader& header) {
  if (header.message_number != entry.message_number) return false;
  // A message counted but not rewritten names no records, also one whose
  // records could not be read (none, or past record 65535).
  if (entry.count == 0) return true;
  if (header.block_count < entry.count || !TextRecordsFitRecordNumbers(header)) return false;
  // An entry's two records follow each other: the first decides.
  return entry.record[0] == static_cast<std::uint16_t>(LastBlock(header) - (entry.count - 1));
}

UndoLogContents ReadUndoLog(RecordFile& file) {
  UndoLogContents log;
  const std::uint64_t size = file.Size();
  if (size < kUndoRecordSize) return log;
  UndoRecord record;
  file.Seek(0);
  file.Read(record.data());
  log.check = DecodeUndoHeader(record, &log.header, &log.format);
  if (log.check != HeaderCheck::kGood) return log;
  // A cut last record (a mark being appended when the run was killed) is not counted.
  const std::uint64_t whole = size / kUndoRecordSize - 1;
  log.records = static_cast<std::uint32_t>(whole > 0xFFFFFFF0u ? 0xFFFFFFF0u : whole);
  if (log.format == kLastReleaseUndoFormat) {
    // Every whole record is an entry; there are no marks.
    log.header.entries = log.records;
    return log;
  }
  // The run's entries are in the file before its name is: fewer is a file
  // cut short since (a copy that stopped, a disk fault).
  const std::uint32_t tail = TailRecords(log.header.tail_length);
  if (log.header.entries > log.records || log.records - log.header.entries < tail) {
    log.cut = true;
    log.header.traffic.tail.clear();
    return log;
  }
  log.header.traffic.tail.assign(log.header.tail_length, '\0');
  for (std::uint32_t part = 0; part < tail; ++part) {
    const std::uint32_t n = log.header.entries + 1 + part;
    file.Seek(n);
    file.Read(record.data());
    if (!DecodeUndoTail(log.header, n, part, record, &log.header.traffic.tail)) {
      log.check = HeaderCheck::kDamaged;
      return log;
    }
  }
  for (std::uint32_t n = log.header.entries + tail + 1; n <= log.records; ++n) {
    file.Seek(n);
    file.Read(record.data());
    UndoMark mark;
    if (!DecodeUndoMark(log.header, n, record, &mark, &log.end_traffic, &log.has_end_traffic)) continue;
    if (mark == UndoMark::kRunComplete) log.run_complete = true;
    if (mark == UndoMark::kUndoBegan) log.undo_began = true;
    if (mark == UndoMark::kUndoEnded) log.undo_ended = true;
  }
  return log;
}

EntryCheck ReadUndoEntry(RecordFile& file, const UndoLogContents& log, std::uint32_t n, UndoEntry* entry) {
  if (n < 1 || n > log.header.entries || n > log.records) return EntryCheck::kNoEntry;
  UndoRecord record;
  file.Seek(n);
  file.Read(record.data());
  const EntryCheck check = DecodeUndoEntry(log.header, n, record, entry);
  // Where an entry must be, a mark is damage too.
  return check == EntryCheck::kNoEntry ? EntryCheck::kDamaged : check;
}

void AppendUndoMark(RecordFile& file, UndoLogContents& log, UndoMark mark) {
  UndoRecord record;
  const std::uint32_t n = log.records + 1;
  EncodeUndoMark(log.header, n, mark, record);
  file.Seek(n);
  file.Write(record.data());
  file.Sync();
  log.records = n;
  if (mark == UndoMark::kRunComplete) log.run_complete = true;
  if (mark == UndoMark::kUndoBegan) log.undo_began = true;
  if (mark == UndoMark::kUndoEnded) log.undo_ended = true;
}

}  // namespace zelpor
