#include "journal/undo_log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bytes/crc32.h"
#include "bytes/little_endian.h"
#include "journal/undo_log_layout.h"

// What the formats share: the header, the tail's records and the marks, and
// the reading of a whole log; each format's entries are in a file of their
// own.
namespace zelpor {

using namespace undo_layout;

namespace undo_layout {

std::uint32_t BytesCrc(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes, std::size_t size) {
  // The numbers and the record up to its checksum's end, in one piece.
  std::uint8_t first[8 + EntryAt::kCrc + 4] = {};
  StoreU32(first, header.run_number);
  StoreU32(first + 4, n);
  std::memcpy(first + 8, bytes, EntryAt::kCrc);
  const std::uint32_t crc = Crc32(0, first, sizeof first);
  return Crc32(crc, bytes + EntryAt::kCrc + 4, size - EntryAt::kCrc - 4);
}

void Seal(const UndoHeader& header, std::uint32_t n, UndoRecord& record) {
  StoreU32(&record[EntryAt::kCrc], BytesCrc(header, n, record.data(), kUndoRecordSize));
}

bool SealHolds(const UndoHeader& header, std::uint32_t n, const UndoRecord& record) {
  return LoadU32(&record[EntryAt::kCrc]) == BytesCrc(header, n, record.data(), kUndoRecordSize);
}

bool RecordsFit(const UndoEntry& entry, std::uint16_t first_named, std::uint16_t second_named) {
  if (entry.count == 0) return first_named == 0 && second_named == 0;
  return entry.count != 2 || entry.record[1] == static_cast<std::uint16_t>(entry.record[0] + 1);
}

}  // namespace undo_layout

void EncodeUndoHeader(const UndoHeader& header, UndoRecord& record) {
  using At = HeaderAt;
  record.fill(0);
  std::memcpy(&record[At::kSignature], kSignature, 4);
  StoreU16(&record[At::kFormat], header.format);
  StoreU16(&record[At::kYear], static_cast<std::uint16_t>(header.begin.year));
  record[At::kMonth] = static_cast<std::uint8_t>(header.begin.month);
  record[At::kDay] = static_cast<std::uint8_t>(header.begin.day);
  record[At::kHour] = static_cast<std::uint8_t>(header.begin.hour);
  record[At::kMinute] = static_cast<std::uint8_t>(header.begin.minute);
  record[At::kSecond] = static_cast<std::uint8_t>(header.begin.second);
  record[At::kWeekday] = static_cast<std::uint8_t>(header.begin.weekday);
  StoreU16(&record[At::kTrafficLength], header.traffic.length);
  std::memcpy(&record[At::kTraffic], header.traffic.record.data(), kTrafficRecordSize);
  StoreU32(&record[At::kEntries], header.entries);
  StoreU32(&record[At::kRunNumber], header.run_number);
  StoreU64(&record[At::kDirectoryDevice], header.base.directory_device);
  StoreU64(&record[At::kDirectoryInode], header.base.directory_inode);
  StoreU64(&record[At::kTextDevice], header.base.text_device);
  StoreU64(&record[At::kTextInode], header.base.text_inode);
  StoreU32(&record[At::kListCrc], header.list_crc);
  record[At::kFlags] = static_cast<std::uint8_t>((header.reset ? kResetFlag : 0) | (header.has_list_crc ? kListCrcFlag : 0) |
                                                 (header.has_listed_headers ? kListedHeadersFlag : 0) |
                                                 (header.made_whole ? kMadeWholeFlag : 0));
  StoreU32(&record[At::kTailLength], static_cast<std::uint32_t>(header.traffic.tail.size()));
  StoreU32(&record[At::kListLength], header.list_length);
  StoreU32(&record[At::kHeadersCrc], header.headers_crc);
  if (header.format == kUndoFormat) StoreU32(&record[At::kEntriesBytes], header.entries_bytes);
  if (header.made_whole) StoreU32(&record[At::kMadeEntries], header.made_entries);
  SealUndoHeader(record);
}

HeaderCheck DecodeUndoHeader(const UndoRecord& record, UndoHeader* header, std::uint16_t* format) {
  using At = HeaderAt;
  if (std::memcmp(&record[At::kSignature], kSignature, 4) != 0) return HeaderCheck::kNoUndoLog;
  *format = LoadU16(&record[At::kFormat]);
  if (*format != kUndoFormat && *format != kWholeEntriesUndoFormat && *format != kLastReleaseUndoFormat)
    return HeaderCheck::kOtherFormat;
  header->format = *format;
  if (*format != kLastReleaseUndoFormat && LoadU32(&record[At::kCrc]) != Crc32(0, record.data(), At::kCrc))
    return HeaderCheck::kDamaged;
  header->begin.year = LoadU16(&record[At::kYear]);
  header->begin.month = record[At::kMonth];
  header->begin.day = record[At::kDay];
  header->begin.hour = record[At::kHour];
  header->begin.minute = record[At::kMinute];
  header->begin.second = record[At::kSecond];
  header->begin.weekday = record[At::kWeekday];
  header->traffic.length = LoadU16(&record[At::kTrafficLength]);
  if (header->traffic.length != kNoTrafficFile && header->traffic.length > kTrafficRecordSize)
    return HeaderCheck::kDamaged;
  std::memcpy(header->traffic.record.data(), &record[At::kTraffic], kTrafficRecordSize);
  if (*format == kLastReleaseUndoFormat) {
    ClearFieldsPastLastReleaseHeader(header);
    return HeaderCheck::kGood;
  }
  header->entries = LoadU32(&record[At::kEntries]);
  header->run_number = LoadU32(&record[At::kRunNumber]);
  header->base.directory_device = LoadU64(&record[At::kDirectoryDevice]);
  header->base.directory_inode = LoadU64(&record[At::kDirectoryInode]);
  header->base.text_device = LoadU64(&record[At::kTextDevice]);
  header->base.text_inode = LoadU64(&record[At::kTextInode]);
  header->list_crc = LoadU32(&record[At::kListCrc]);
  const std::uint8_t flags = record[At::kFlags];
  header->reset = (flags & kResetFlag) != 0;
  header->has_list_crc = (flags & kListCrcFlag) != 0;
  header->has_listed_headers = (flags & kListedHeadersFlag) != 0;
  header->list_length = LoadU32(&record[At::kListLength]);
  header->headers_crc = LoadU32(&record[At::kHeadersCrc]);
  header->entries_bytes = *format == kUndoFormat ? LoadU32(&record[At::kEntriesBytes]) : 0;
  header->made_whole = (flags & kMadeWholeFlag) != 0;
  header->made_entries = header->made_whole ? LoadU32(&record[At::kMadeEntries]) : 0;
  // A log made whole holds fewer entries than its run made, never more.
  if (header->made_whole && header->made_entries < header->entries) return HeaderCheck::kDamaged;
  // Its bytes are read from their own records, when the file holds them.
  header->tail_length = LoadU32(&record[At::kTailLength]);
  header->traffic.tail.clear();
  return HeaderCheck::kGood;
}

EntryCheck DecodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoEntry* entry) {
  if (std::memcmp(record.data(), kEntryMark, 2) != 0) {
    UndoMark mark;
    return DecodeUndoMark(header, n, record, &mark) ? EntryCheck::kNoEntry : EntryCheck::kDamaged;
  }
  if (header.format == kLastReleaseUndoFormat) return DecodeLastReleaseEntry(record, entry);
  return DecodeWholeRecordEntry(header, n, record, entry);
}

UndoEntryParts PartsOf(const UndoEntry& entry) {
  return {entry, {&entry.before[0], &entry.before[1]}, {&entry.after[0], &entry.after[1]}};
}

std::uint32_t FirstMarkNumber(const UndoHeader& header) { return header.entries + TailRecords(header.tail_length) + 1; }

std::uint64_t UndoRecordOffset(const UndoHeader& header, std::uint32_t n) {
  if (header.format != kUndoFormat) return std::uint64_t{n} * kUndoRecordSize;
  // Format 3's entries are not records: only a record past them has a place.
  if (n <= header.entries) throw std::logic_error("an undo log's record within its entries");
  return kUndoRecordSize + std::uint64_t{header.entries_bytes} + std::uint64_t{n - header.entries - 1} * kUndoRecordSize;
}

std::uint16_t HeaderRecordOfEntry(const UndoRecord& record) { return LoadU16(&record[EntryAt::kHeaderRecord]); }

int RecordCountOfEntry(const UndoRecord& record) { return record[EntryAt::kCount]; }

std::uint8_t BoardOfEntry(const UndoRecord& record) { return record[EntryAt::kBoard]; }

void SealUndoHeader(UndoRecord& record) { StoreU32(&record[HeaderAt::kCrc], Crc32(0, record.data(), HeaderAt::kCrc)); }

void SealUndoRecord(const UndoHeader& header, std::uint32_t n, UndoRecord& record) { Seal(header, n, record); }

// Rounds up: lengths 0, 1, 1024 and 1025 take 0, 1, 1 and 2 records. The 64-bit parameter keeps
// the addition from wrapping for a length near the top of 32 bits.
std::uint32_t TailRecords(std::uint64_t tail_length) {
  return static_cast<std::uint32_t>((tail_length + kTailPerRecord - 1) / kTailPerRecord);
}

// Part must be below TailRecords of the tail's size, or the subtraction below wraps. A tail of
// 1500 bytes gives part 0 its first 1024 bytes and part 1 the other 476, with zeros after them.
void EncodeUndoTail(const UndoHeader& header, std::uint32_t n, std::uint32_t part, UndoRecord& record) {
  record.fill(0);
  std::memcpy(&record[0], kTailMark, 2);
  const std::size_t at = part * kTailPerRecord;
  const std::size_t size = std::min(kTailPerRecord, header.traffic.tail.size() - at);
  std::memcpy(&record[16], header.traffic.tail.data() + at, size);
  Seal(header, n, record);
}

// The tail must already have its full length, since that decides how many bytes this part gives;
// parts are copied to their own place and do not depend on each other.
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
  // The entries as ECHOMAIL.BBS holds them, a few hundred at a time.
  std::uint32_t crc = 0;
  std::uint8_t bytes[512];
  for (std::uint32_t i = 0; i < count;) {
    std::size_t size = 0;
    for (; i < count && size < sizeof bytes; ++i, size += 2) StoreU16(bytes + size, entries[i]);
    crc = Crc32(crc, bytes, size);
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
  if (end != nullptr) {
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
  if (record[2] == 1 && end != nullptr && has_end != nullptr) {
    std::memcpy(end->data(), &record[16], kTrafficRecordSize);
    *has_end = true;
  }
  return true;
}

// The entry's count must be 0 to 2, as DecodeUndoEntry ensures, and now must hold that many
// blocks. With two records, old then new gives kHalfWritten; if the rewrite left the first as it
// was and the second is still old, the totals are 2 as before and 1 as written, so kAsBefore.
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
  // Tested first, so an entry whose old and new bytes are equal counts as written, and so does an
  // entry with no records.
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
  // A cut last record (a mark being appended when the run was killed) is not
  // counted. Every count below is of what the file holds, in a width that
  // cannot wrap.
  const std::uint64_t whole = size / kUndoRecordSize - 1;
  log.records = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 0xFFFFFFF0u));
  if (log.format == kLastReleaseUndoFormat) {
    TakeLastReleaseEntries(&log);
    return log;
  }
  const auto cut_short = [&log](std::uint32_t held) {
    log.cut = true;
    log.records = held;
    log.header.traffic.tail.clear();
  };
  // The run's entries are in the file before its name is: fewer is a file
  // cut short since (a copy that stopped, a disk fault).
  const std::uint32_t tail = TailRecords(log.header.tail_length);
  // Records past the entries: the tail's, then the marks.
  std::uint64_t past = 0;
  if (log.format == kUndoFormat) {
    const bool followed = FollowEntries(file, size, &log);
    const std::uint64_t entries_end = kUndoRecordSize + std::uint64_t{log.header.entries_bytes};
    past = size < entries_end ? 0 : (size - entries_end) / kUndoRecordSize;
    // Fewer entries than the header names where the bytes end is a cut too,
    // and so is a header that names more entries than the bytes can hold.
    if (size < entries_end || past < tail || (followed && log.heads.size() < log.header.entries) ||
        std::uint64_t{log.header.entries} * kEntryHeadSize > entries_end - kUndoRecordSize) {
      cut_short(static_cast<std::uint32_t>(std::min<std::size_t>(log.heads.size(), log.header.entries)));
      return log;
    }
    log.next_mark_at = entries_end + past * kUndoRecordSize;
  } else {
    if (log.header.entries > whole || whole - log.header.entries < tail) {
      cut_short(log.records);
      return log;
    }
    past = whole - log.header.entries;
    log.next_mark_at = (whole + 1) * kUndoRecordSize;
  }
  // Numbered on from the entries; no more than the file holds.
  log.records = static_cast<std::uint32_t>(std::min<std::uint64_t>(log.header.entries + past, 0xFFFFFFF0u));
  log.header.traffic.tail.assign(log.header.tail_length, '\0');
  for (std::uint32_t part = 0; part < tail; ++part) {
    const std::uint32_t n = log.header.entries + 1 + part;
    file.SeekByte(UndoRecordOffset(log.header, n));
    file.Read(record.data());
    if (!DecodeUndoTail(log.header, n, part, record, &log.header.traffic.tail)) {
      log.check = HeaderCheck::kDamaged;
      return log;
    }
  }
  // The marks: a run's complete mark, an undo's, the end of that undo, in
  // that order, each right after the one before; what lies further on is
  // nothing this program wrote.
  const std::uint64_t first_mark = FirstMarkNumber(log.header);
  const std::uint64_t last_mark = std::min<std::uint64_t>(log.records, first_mark + kMarksRead - 1);
  for (std::uint64_t n = first_mark; n <= last_mark; ++n) {
    const auto number = static_cast<std::uint32_t>(n);
    file.SeekByte(UndoRecordOffset(log.header, number));
    file.Read(record.data());
    UndoMark mark;
    std::array<std::uint8_t, kTrafficRecordSize> counters{};
    bool has_counters = false;
    if (!DecodeUndoMark(log.header, number, record, &mark, &counters, &has_counters)) {
      // The run writes its complete mark only once its every change is on
      // the disk: where one stands, damaged, the run completed, and only
      // the counters it left are not known.
      if (n == first_mark && std::memcmp(record.data(), kCompleteMark, 2) == 0) log.run_complete = true;
      continue;
    }
    const auto keep = [&](bool& seen, bool& has, std::array<std::uint8_t, kTrafficRecordSize>& kept) {
      // The first of a kind holds; a later one says the same.
      if (!seen && has_counters) {
        has = true;
        kept = counters;
      }
      seen = true;
    };
    if (mark == UndoMark::kRunComplete) keep(log.run_complete, log.has_end_traffic, log.end_traffic);
    if (mark == UndoMark::kUndoBegan) keep(log.undo_began, log.has_undo_traffic, log.undo_traffic);
    if (mark == UndoMark::kUndoEnded) keep(log.undo_ended, log.has_left_traffic, log.left_traffic);
  }
  return log;
}

EntryCheck ReadUndoEntry(RecordFile& file, const UndoLogContents& log, std::uint32_t n, UndoEntry* entry) {
  if (n < 1 || n > log.header.entries || n > log.records) return EntryCheck::kNoEntry;
  if (log.format == kUndoFormat) {
    // Past a damaged entry's length the entries cannot be found.
    if (n > log.heads.size()) return EntryCheck::kDamaged;
    const UndoLogContents::EntryHead& head = log.heads[n - 1];
    std::uint8_t bytes[kEntryHeadSize + 4 * kTextRecordSize];
    if (head.size == 0 || head.size > sizeof bytes) return EntryCheck::kDamaged;
    file.SeekByte(kUndoRecordSize + std::uint64_t{head.at});
    file.ReadBytes(bytes, head.size);
    return DecodeUndoEntryBytes(log.header, n, bytes, head.size, entry);
  }
  UndoRecord record;
  file.Seek(n);
  file.Read(record.data());
  const EntryCheck check = DecodeUndoEntry(log.header, n, record, entry);
  // Where an entry must be, a mark is damage too.
  return check == EntryCheck::kNoEntry ? EntryCheck::kDamaged : check;
}

void AppendUndoMark(RecordFile& file, UndoLogContents& log, UndoMark mark,
                    const std::array<std::uint8_t, kTrafficRecordSize>* counters) {
  if (log.cut || log.next_mark_at < kUndoRecordSize) throw std::logic_error("a mark for a log cut short");
  UndoRecord record;
  const std::uint32_t n = log.records + 1;
  EncodeUndoMark(log.header, n, mark, record, counters);
  file.SeekByte(log.next_mark_at);
  file.Write(record.data());
  file.Sync();
  log.records = n;
  log.next_mark_at += kUndoRecordSize;
  if (mark == UndoMark::kRunComplete) log.run_complete = true;
  if (mark == UndoMark::kUndoBegan) log.undo_began = true;
  if (mark == UndoMark::kUndoEnded) log.undo_ended = true;
}

}  // namespace zelpor
