#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes/little_endian.h"
#include "journal/undo_log_layout.h"

// Format 3: each entry as long as its change, right after the one before:
// the message's records as they were, and the text the run put in place of
// what lay between two positions of their text (or, where a byte past a
// length changed too, the records as written, whole).
namespace zelpor {
namespace {

using namespace undo_layout;

// Format 3's entry, past its first 16 bytes.
constexpr std::size_t kWrittenLength[2] = {16, 17};
constexpr std::size_t kChangeBegins = 18;
constexpr std::size_t kChangeEnds = 20;
constexpr std::size_t kNewTextSize = 22;
constexpr std::uint16_t kWrittenWhole = 0xFFFF;

// A word loaded from memory with its first byte lowest, on any processor.
std::uint64_t LittleEndianWord(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(loaded);
  return loaded;
}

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

// The entry's fields and its records; false when the change does not fit
// the records as they were.
bool DecodeEntryBytes(const std::uint8_t* bytes, UndoEntry* entry) {
  entry->message_number = LoadI16(bytes + EntryAt::kMessage);
  entry->board_number = bytes[EntryAt::kBoard];
  entry->count = bytes[EntryAt::kCount];
  entry->header_record = LoadU16(bytes + EntryAt::kHeaderRecord);
  entry->record[0] = 0;
  entry->record[1] = 0;
  entry->carried = entry->count == 0 && bytes[kWrittenLength[0]] == 1;
  const std::uint8_t* rest = bytes + kEntryHeadSize;
  for (int i = 0; i < entry->count && i < 2; ++i, rest += kTextRecordSize) {
    entry->record[i] = LoadU16(bytes + EntryAt::kRecords + 2 * i);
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
  StoreU16(at + EntryAt::kMessage, static_cast<std::uint16_t>(entry.message_number));
  at[EntryAt::kBoard] = entry.board_number;
  // As the entry says, also a count no entry can have (a test's forgery).
  at[EntryAt::kCount] = static_cast<std::uint8_t>(entry.count);
  StoreU16(at + EntryAt::kHeaderRecord, entry.header_record);
  for (int i = 0; i < count; ++i) {
    StoreU16(at + EntryAt::kRecords + 2 * i, entry.record[i]);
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

std::size_t UndoEntrySize(const std::uint8_t* head) {
  if (std::memcmp(head, kEntryMark, 2) != 0 || head[EntryAt::kCount] > 2) return 0;
  const std::size_t count = head[EntryAt::kCount];
  const std::uint16_t new_size = LoadU16(head + kNewTextSize);
  // No change puts in more text than its records can hold.
  if (new_size != kWrittenWhole && new_size > 255 * count) return 0;
  return kEntryHeadSize + kTextRecordSize * count + (new_size == kWrittenWhole ? kTextRecordSize * count : new_size);
}

EntryCheck DecodeUndoEntryBytes(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes,
                                std::size_t size, UndoEntry* entry) {
  if (size < kEntryHeadSize || UndoEntrySize(bytes) != size) return EntryCheck::kDamaged;
  if (LoadU32(bytes + EntryAt::kCrc) != BytesCrc(header, n, bytes, size)) return EntryCheck::kDamaged;
  if (!DecodeEntryBytes(bytes, entry)) return EntryCheck::kDamaged;
  return RecordsFit(*entry, LoadU16(bytes + EntryAt::kRecords), LoadU16(bytes + EntryAt::kRecords + 2)) ? EntryCheck::kGood : EntryCheck::kDamaged;
}

bool DecodeOwnUndoEntryBytes(const std::uint8_t* bytes, UndoEntry* entry) { return DecodeEntryBytes(bytes, entry); }

void SealUndoEntryBytes(const UndoHeader& header, std::uint32_t n, std::uint8_t* bytes, std::size_t size) {
  StoreU32(bytes + EntryAt::kCrc, BytesCrc(header, n, bytes, size));
}

namespace undo_layout {

// Each entry from the one before, read many at a time, as far as the
// entries' bytes and the file reach. An entry whose checksum does not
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
    return LoadU32(bytes + EntryAt::kCrc) == BytesCrc(log->header, n, bytes, entry_size) ? entry_size : 0;
  };
  std::uint64_t at = kUndoRecordSize;
  const std::uint32_t entries = std::min<std::uint32_t>(log->header.entries, 0x10000);
  for (std::uint32_t n = 1; n <= entries; ++n) {
    if (at + kEntryHeadSize > limit) return at + kEntryHeadSize > size || at >= entries_end;
    if (const std::size_t entry_size = whole_entry(n, at); entry_size > 0) {
      const std::uint8_t* head = chunk.data() + (at - chunk_at);
      log->heads.push_back({static_cast<std::uint32_t>(at - kUndoRecordSize), static_cast<std::uint16_t>(entry_size),
                            LoadU16(head + EntryAt::kHeaderRecord), head[EntryAt::kCount], head[EntryAt::kBoard],
                            head[EntryAt::kCount] == 0 && head[kWrittenLength[0]] == 1});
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

}  // namespace undo_layout
}  // namespace zelpor
