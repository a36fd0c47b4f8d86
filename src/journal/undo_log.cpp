#include "journal/undo_log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes/crc32.h"
#include "bytes/little_endian.h"

namespace zelpor {
namespace {

// A word loaded from memory with its first byte lowest, on any processor.
std::uint64_t LittleEndianWord(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(loaded);
  return loaded;
}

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
std::uint32_t BytesCrc(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes, std::size_t size) {
  // The numbers and the record up to its checksum's end, in one piece.
  std::uint8_t first[8 + kEntryCrc + 4] = {};
  StoreU32(first, header.run_number);
  StoreU32(first + 4, n);
  std::memcpy(first + 8, bytes, kEntryCrc);
  const std::uint32_t crc = Crc32(0, first, sizeof first);
  return Crc32(crc, bytes + kEntryCrc + 4, size - kEntryCrc - 4);
}

std::uint32_t RecordCrc(const UndoHeader& header, std::uint32_t n, const UndoRecord& record) {
  return BytesCrc(header, n, record.data(), kUndoRecordSize);
}

// Format 3's entry, past its first 16 bytes.
constexpr int kWrittenLength[2] = {16, 17};
constexpr int kChangeBegins = 18;
constexpr int kChangeEnds = 20;
constexpr int kNewTextSize = 22;
constexpr std::uint16_t kWrittenWhole = 0xFFFF;

// The text of an entry's records taken together.
struct JoinedText {
  std::uint8_t bytes[2 * 255];
  std::size_t size = 0;
};
JoinedText TextOf(const TextBlock* const* records, int count) {
  JoinedText text;
  for (int i = 0; i < count; ++i) {
    const auto length = static_cast<std::size_t>(records[i]->Length());
    std::memcpy(text.bytes + text.size, records[i]->Storage() + 1, length);
    text.size += length;
  }
  return text;
}
JoinedText TextOf(const TextBlock* records, int count) {
  const TextBlock* each[2] = {&records[0], &records[1]};
  return TextOf(each, count);
}

// How many bytes a and b share from their start, and from their end, up to n:
// sixteen bytes are compared at a time where the processor can, eight where
// not, and the first that differs is found in the word.
std::size_t SameFromStart(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= n; k += 16) {
    const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
    if (equal != 0xFFFF) return k + static_cast<std::size_t>(std::countr_one(static_cast<unsigned>(equal)));
  }
#endif
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + static_cast<std::size_t>(std::countr_zero(LittleEndianWord(x ^ y)) / 8);
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}
std::size_t SameFromEnd(const std::uint8_t* a_end, const std::uint8_t* b_end, std::size_t n) {
  std::size_t k = 0;
#ifdef __SSE2__
  for (; k + 16 <= n; k += 16) {
    const int equal =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a_end - k - 16)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_end - k - 16))));
    if (equal != 0xFFFF)
      return k + static_cast<std::size_t>(std::countl_one(static_cast<std::uint16_t>(equal)));
  }
#endif
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a_end - k - 8, 8);
    std::memcpy(&y, b_end - k - 8, 8);
    if (x != y) return k + static_cast<std::size_t>(std::countl_zero(LittleEndianWord(x ^ y)) / 8);
  }
  while (k < n && a_end[-1 - static_cast<std::ptrdiff_t>(k)] == b_end[-1 - static_cast<std::ptrdiff_t>(k)]) ++k;
  return k;
}

// The records as the run wrote them, from the records as they were and the
// change: false when the change does not fit them.
bool MakeWritten(const TextBlock* before, int count, const std::uint8_t lengths[2], std::size_t begins,
                 std::size_t ends, const std::uint8_t* new_text, std::size_t new_size, TextBlock* written) {
  const JoinedText old_text = TextOf(before, count);
  if (begins > ends || ends > old_text.size) return false;
  const std::size_t size = begins + new_size + (old_text.size - ends);
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += lengths[i];
  if (total != size || (count < 2 && lengths[1] != 0)) return false;
  // The new text, in its three parts, cut at the lengths.
  const struct {
    const std::uint8_t* bytes;
    std::size_t size;
  } parts[3] = {{old_text.bytes, begins}, {new_text, new_size}, {old_text.bytes + ends, old_text.size - ends}};
  int part = 0;
  std::size_t in_part = 0;
  for (int i = 0; i < count; ++i) {
    written[i] = before[i];
    std::uint8_t* storage = written[i].Storage();
    storage[0] = lengths[i];
    for (std::size_t filled = 0; filled < lengths[i];) {
      while (in_part == parts[part].size) {
        ++part;
        in_part = 0;
      }
      const std::size_t take = std::min<std::size_t>(lengths[i] - filled, parts[part].size - in_part);
      std::memcpy(storage + 1 + filled, parts[part].bytes + in_part, take);
      filled += take;
      in_part += take;
    }
  }
  return true;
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
  StoreU16(&record[4], header.format);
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
                                         (header.has_listed_headers ? 4 : 0) | (header.made_whole ? 8 : 0));
  StoreU32(&record[464], static_cast<std::uint32_t>(header.traffic.tail.size()));
  StoreU32(&record[468], header.list_length);
  StoreU32(&record[472], header.headers_crc);
  if (header.format == kUndoFormat) StoreU32(&record[476], header.entries_bytes);
  if (header.made_whole) StoreU32(&record[480], header.made_entries);
  SealUndoHeader(record);
}

HeaderCheck DecodeUndoHeader(const UndoRecord& record, UndoHeader* header, std::uint16_t* format) {
  if (std::memcmp(record.data(), kSignature, 4) != 0) return HeaderCheck::kNoUndoLog;
  *format = LoadU16(&record[4]);
  if (*format != kUndoFormat && *format != kWholeEntriesUndoFormat && *format != kLastReleaseUndoFormat)
    return HeaderCheck::kOtherFormat;
  header->format = *format;
  if (*format != kLastReleaseUndoFormat && LoadU32(&record[kHeaderCrc]) != Crc32(0, record.data(), kHeaderCrc))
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
  header->entries_bytes = *format == kUndoFormat ? LoadU32(&record[476]) : 0;
  header->made_whole = (record[460] & 8) != 0;
  header->made_entries = header->made_whole ? LoadU32(&record[480]) : 0;
  // A log made whole holds fewer entries than its run made, never more.
  if (header->made_whole && header->made_entries < header->entries) return HeaderCheck::kDamaged;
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

namespace {

// A format 2 entry's fields and records.
void DecodeWholeEntry(const UndoRecord& record, UndoEntry* entry) {
  entry->message_number = LoadI16(&record[2]);
  entry->board_number = record[4];
  entry->count = record[5];
  entry->header_record = HeaderRecordOfEntry(record);
  entry->record[1] = 0;
  entry->carried = false;
  for (int i = 0; i < entry->count && i < 2; ++i) {
    entry->record[i] = LoadU16(&record[static_cast<std::size_t>(6 + 2 * i)]);
    std::memcpy(entry->before[i].Storage(), &record[static_cast<std::size_t>(kBefore[i])], kTextRecordSize);
    std::memcpy(entry->after[i].Storage(), &record[static_cast<std::size_t>(kAfter[i])], kTextRecordSize);
  }
}

// An entry names no record for a message counted only, and its message's
// last two records in order for two.
bool RecordsFit(const UndoEntry& entry, std::uint16_t first_named, std::uint16_t second_named) {
  if (entry.count == 0) return first_named == 0 && second_named == 0;
  return entry.count != 2 || entry.record[1] == static_cast<std::uint16_t>(entry.record[0] + 1);
}

}  // namespace

EntryCheck DecodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoEntry* entry) {
  if (std::memcmp(record.data(), kEntryMark, 2) != 0) {
    UndoMark mark;
    return DecodeUndoMark(header, n, record, &mark) ? EntryCheck::kNoEntry : EntryCheck::kDamaged;
  }
  const bool last_release = header.format == kLastReleaseUndoFormat;
  if (!last_release && !SealHolds(header, n, record)) return EntryCheck::kDamaged;
  DecodeWholeEntry(record, entry);
  if (last_release) {
    // It named no header record, and counted no message without a rewrite.
    entry->header_record = 0;
    if (entry->count < 1) return EntryCheck::kDamaged;
  }
  if (entry->count < 0 || entry->count > 2) return EntryCheck::kDamaged;
  return RecordsFit(*entry, LoadU16(&record[6]), LoadU16(&record[8])) ? EntryCheck::kGood : EntryCheck::kDamaged;
}

void AppendUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntryParts& entry,
                     std::vector<std::uint8_t>* bytes) {
  const int count = entry.count < 0 ? 0 : entry.count > 2 ? 2 : entry.count;
  const JoinedText old_text = TextOf(entry.before, count);
  const JoinedText new_text = TextOf(entry.after, count);
  // The change: what lies between the text both share at the start and at
  // the end.
  const std::size_t begins = SameFromStart(old_text.bytes, new_text.bytes, std::min(old_text.size, new_text.size));
  const std::size_t same_end = SameFromEnd(old_text.bytes + old_text.size, new_text.bytes + new_text.size,
                                           std::min(old_text.size, new_text.size) - begins);
  const std::size_t ends = old_text.size - same_end;
  const std::size_t new_size = new_text.size - same_end - begins;
  std::uint8_t lengths[2] = {0, 0};
  for (int i = 0; i < count; ++i) lengths[i] = static_cast<std::uint8_t>(entry.after[i]->Length());
  // The change gives back the texts as written; the rest of each record
  // must be as it was, else the records as written are kept whole (a byte
  // past a length that the rewrite changed).
  bool whole = new_size >= kWrittenWhole;
  for (int i = 0; i < count && !whole; ++i) {
    const std::size_t past = 1 + std::size_t{lengths[i]};
    whole = std::memcmp(entry.after[i]->Storage() + past, entry.before[i]->Storage() + past,
                        kTextRecordSize - past) != 0;
  }

  const std::size_t start = bytes->size();
  std::uint8_t at[kEntryHeadSize] = {};
  std::memcpy(at, kEntryMark, 2);
  StoreU16(at + 2, static_cast<std::uint16_t>(entry.message_number));
  at[4] = entry.board_number;
  // As the entry says, also a count no entry can have (a test's forgery).
  at[5] = static_cast<std::uint8_t>(entry.count);
  StoreU16(at + 10, entry.header_record);
  for (int i = 0; i < count; ++i) {
    StoreU16(at + 6 + 2 * i, entry.record[i]);
    at[kWrittenLength[i]] = lengths[i];
  }
  if (count == 0 && entry.carried) at[kWrittenLength[0]] = 1;
  StoreU16(at + kChangeBegins, static_cast<std::uint16_t>(whole ? 0 : begins));
  StoreU16(at + kChangeEnds, static_cast<std::uint16_t>(whole ? 0 : ends));
  StoreU16(at + kNewTextSize, whole ? kWrittenWhole : static_cast<std::uint16_t>(new_size));
  // Appended piece by piece: no byte is written twice.
  const auto append = [bytes](const std::uint8_t* from, std::size_t size) {
    bytes->insert(bytes->end(), from, from + size);
  };
  append(at, kEntryHeadSize);
  for (int i = 0; i < count; ++i) append(entry.before[i]->Storage(), kTextRecordSize);
  if (whole) {
    for (int i = 0; i < count; ++i) append(entry.after[i]->Storage(), kTextRecordSize);
  } else {
    append(new_text.bytes + begins, new_size);
  }
  SealUndoEntryBytes(header, n, bytes->data() + start, bytes->size() - start);
}

void AppendUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntry& entry,
                     std::vector<std::uint8_t>* bytes) {
  AppendUndoEntry(header, n, PartsOf(entry), bytes);
}

UndoEntryParts PartsOf(const UndoEntry& entry) {
  return {entry, {&entry.before[0], &entry.before[1]}, {&entry.after[0], &entry.after[1]}};
}

std::size_t UndoEntrySize(const std::uint8_t* head) {
  if (std::memcmp(head, kEntryMark, 2) != 0 || head[5] > 2) return 0;
  const std::size_t count = head[5];
  const std::uint16_t new_size = LoadU16(head + kNewTextSize);
  // No change puts in more text than its records can hold.
  if (new_size != kWrittenWhole && new_size > 255 * count) return 0;
  return kEntryHeadSize + kTextRecordSize * count + (new_size == kWrittenWhole ? kTextRecordSize * count : new_size);
}

namespace {

// The entry's fields and its records; false when the change does not fit
// the records as they were.
bool DecodeEntryBytes(const std::uint8_t* bytes, UndoEntry* entry) {
  entry->message_number = LoadI16(bytes + 2);
  entry->board_number = bytes[4];
  entry->count = bytes[5];
  entry->header_record = LoadU16(bytes + 10);
  entry->record[0] = 0;
  entry->record[1] = 0;
  entry->carried = entry->count == 0 && bytes[kWrittenLength[0]] == 1;
  const std::uint8_t* rest = bytes + kEntryHeadSize;
  for (int i = 0; i < entry->count && i < 2; ++i, rest += kTextRecordSize) {
    entry->record[i] = LoadU16(bytes + 6 + 2 * i);
    std::memcpy(entry->before[i].Storage(), rest, kTextRecordSize);
  }
  const std::uint16_t new_size = LoadU16(bytes + kNewTextSize);
  if (new_size == kWrittenWhole) {
    for (int i = 0; i < entry->count && i < 2; ++i, rest += kTextRecordSize)
      std::memcpy(entry->after[i].Storage(), rest, kTextRecordSize);
    return true;
  }
  const std::uint8_t lengths[2] = {bytes[kWrittenLength[0]], bytes[kWrittenLength[1]]};
  return MakeWritten(entry->before, entry->count, lengths, LoadU16(bytes + kChangeBegins),
                     LoadU16(bytes + kChangeEnds), rest, new_size, entry->after);
}

}  // namespace

EntryCheck DecodeUndoEntryBytes(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes,
                                std::size_t size, UndoEntry* entry) {
  if (size < kEntryHeadSize || UndoEntrySize(bytes) != size) return EntryCheck::kDamaged;
  if (LoadU32(bytes + kEntryCrc) != BytesCrc(header, n, bytes, size)) return EntryCheck::kDamaged;
  if (!DecodeEntryBytes(bytes, entry)) return EntryCheck::kDamaged;
  return RecordsFit(*entry, LoadU16(bytes + 6), LoadU16(bytes + 8)) ? EntryCheck::kGood : EntryCheck::kDamaged;
}

bool DecodeOwnUndoEntryBytes(const std::uint8_t* bytes, UndoEntry* entry) { return DecodeEntryBytes(bytes, entry); }

std::uint64_t UndoRecordOffset(const UndoHeader& header, std::uint32_t n) {
  if (header.format != kUndoFormat) return std::uint64_t{n} * kUndoRecordSize;
  // Format 3's entries are not records: only a record past them has a place.
  if (n <= header.entries) throw std::logic_error("an undo log's record within its entries");
  return kUndoRecordSize + std::uint64_t{header.entries_bytes} + std::uint64_t{n - header.entries - 1} * kUndoRecordSize;
}

std::uint16_t HeaderRecordOfEntry(const UndoRecord& record) { return LoadU16(&record[10]); }

int RecordCountOfEntry(const UndoRecord& record) { return record[5]; }

std::uint8_t BoardOfEntry(const UndoRecord& record) { return record[4]; }

void SealUndoHeader(UndoRecord& record) { StoreU32(&record[kHeaderCrc], Crc32(0, record.data(), kHeaderCrc)); }

void SealUndoRecord(const UndoHeader& header, std::uint32_t n, UndoRecord& record) { Seal(header, n, record); }

void SealUndoEntryBytes(const UndoHeader& header, std::uint32_t n, std::uint8_t* bytes, std::size_t size) {
  StoreU32(bytes + kEntryCrc, BytesCrc(header, n, bytes, size));
}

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

namespace {

// Format 3: each entry from the one before, read many at a time, as far as
// the entries' bytes and the file reach. An entry whose checksum does not
// hold is damaged, and the next is looked for right after its first bytes:
// the first place that holds a whole entry of the next number. Answers
// false when none is found, true when the entries end where the bytes do,
// or with the last.
bool FollowEntries(RecordFile& file, std::uint64_t size, UndoLogContents* log) {
  constexpr std::size_t kAtOnce = 64 * 1024;
  constexpr std::size_t kLargestEntry = kEntryHeadSize + 4 * kTextRecordSize;
  const std::uint64_t entries_end = kUndoRecordSize + std::uint64_t{log->header.entries_bytes};
  const std::uint64_t limit = std::min(size, entries_end);
  std::vector<std::uint8_t> chunk;
  std::uint64_t chunk_at = 0;
  log->heads.clear();
  log->heads.reserve(std::min<std::uint32_t>(log->header.entries, 0x10000));
  const auto holds = [&](std::uint64_t from, std::size_t bytes) {
    if (from + bytes > limit) return false;
    if (from < chunk_at || from + bytes > chunk_at + chunk.size()) {
      chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kAtOnce, bytes), limit - from)));
      chunk_at = from;
      file.SeekByte(from);
      file.ReadBytes(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    }
    return true;
  };
  // The size of entry n at a place, when a whole entry of that number is there.
  const auto whole_entry = [&](std::uint32_t n, std::uint64_t at) -> std::size_t {
    if (!holds(at, kEntryHeadSize)) return 0;
    const std::size_t entry_size = UndoEntrySize(chunk.data() + (at - chunk_at));
    if (entry_size == 0 || !holds(at, entry_size)) return 0;
    const std::uint8_t* bytes = chunk.data() + (at - chunk_at);
    return LoadU32(bytes + kEntryCrc) == BytesCrc(log->header, n, bytes, entry_size) ? entry_size : 0;
  };
  std::uint64_t at = kUndoRecordSize;
  const std::uint32_t entries = std::min<std::uint32_t>(log->header.entries, 0x10000);
  for (std::uint32_t n = 1; n <= entries; ++n) {
    if (at + kEntryHeadSize > limit) return at + kEntryHeadSize > size || at >= entries_end;
    if (const std::size_t entry_size = whole_entry(n, at); entry_size > 0) {
      const std::uint8_t* head = chunk.data() + (at - chunk_at);
      log->heads.push_back({static_cast<std::uint32_t>(at - kUndoRecordSize), static_cast<std::uint16_t>(entry_size),
                            LoadU16(head + 10), head[5], head[4], head[5] == 0 && head[kWrittenLength[0]] == 1});
      at += entry_size;
      continue;
    }
    // Cut inside the entry: the file ends before it does.
    if (holds(at, kEntryHeadSize)) {
      const std::size_t claimed = UndoEntrySize(chunk.data() + (at - chunk_at));
      if (claimed > 0 && at + claimed > size && at + claimed <= entries_end) return true;
    }
    log->heads.push_back({static_cast<std::uint32_t>(at - kUndoRecordSize), 0, 0, 0, 0, false});
    if (n == entries) return true;
    std::uint64_t next = at + kEntryHeadSize;
    while (next <= at + kLargestEntry && whole_entry(n + 1, next) == 0) ++next;
    if (next > at + kLargestEntry) return false;
    at = next;
  }
  return true;
}

}  // namespace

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
    // Every whole record is an entry; there are no marks.
    log.header.entries = log.records;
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
  const std::uint64_t first_mark = std::uint64_t{log.header.entries} + tail + 1;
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
