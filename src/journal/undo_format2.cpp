/*
 * Turns an undo entry into a sealed record of fixed size and back. Encoding seals the filled
 * record with the log's header and the entry's number, and decoding checks the seal with the same
 * two before it reads a field. The field decoder stands apart because format 1 shares it and makes
 * its own checks.
 */
#include <cstring>

#include "bytes/little_endian.h"
#include "journal/undo_log_layout.h"

// Format 2: every entry a record of 1040 bytes, numbered from 1, with its
// message's records whole, as they were and as the run wrote them.
namespace zelpor {
namespace {

using namespace undo_layout;

// Each text record takes 256 bytes, before and after in turn: 16, 272, 528 and 784, ending at
// 1040.
constexpr std::size_t kBefore[2] = {16, 528};
constexpr std::size_t kAfter[2] = {272, 784};

}  // namespace

void EncodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntry& entry, UndoRecord& record) {
  // Clears what a reused buffer held, so the places of an unused second record are sealed as
  // zeros.
  record.fill(0);
  std::memcpy(&record[0], kEntryMark, 2);
  StoreU16(&record[EntryAt::kMessage], static_cast<std::uint16_t>(entry.message_number));
  record[EntryAt::kBoard] = entry.board_number;
  record[EntryAt::kCount] = static_cast<std::uint8_t>(entry.count);
  StoreU16(&record[EntryAt::kHeaderRecord], entry.header_record);
  for (int i = 0; i < entry.count && i < 2; ++i) {
    StoreU16(&record[EntryAt::kRecords + 2 * static_cast<std::size_t>(i)], entry.record[i]);
    std::memcpy(&record[kBefore[i]], entry.before[i].Storage(), kTextRecordSize);
    std::memcpy(&record[kAfter[i]], entry.after[i].Storage(), kTextRecordSize);
  }
  // Last, once all fields are in place.
  Seal(header, n, record);
}

namespace undo_layout {

void DecodeWholeEntryFields(const UndoRecord& record, UndoEntry* entry) {
  entry->message_number = LoadI16(&record[EntryAt::kMessage]);
  entry->board_number = record[EntryAt::kBoard];
  entry->count = record[EntryAt::kCount];
  entry->header_record = LoadU16(&record[EntryAt::kHeaderRecord]);
  entry->record[1] = 0;
  // This format does not store the flag, so PutBackMessages takes back the count of each entry
  // without a rewrite.
  entry->carried = false;
  // The count is a raw byte, up to 255, and callers check it only afterwards; the bound of 2 keeps
  // the loop inside the arrays.
  for (int i = 0; i < entry->count && i < 2; ++i) {
    entry->record[i] = LoadU16(&record[EntryAt::kRecords + 2 * static_cast<std::size_t>(i)]);
    std::memcpy(entry->before[i].Storage(), &record[kBefore[i]], kTextRecordSize);
    std::memcpy(entry->after[i].Storage(), &record[kAfter[i]], kTextRecordSize);
  }
}

EntryCheck DecodeWholeRecordEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record,
                                  UndoEntry* entry) {
  if (!SealHolds(header, n, record)) return EntryCheck::kDamaged;
  DecodeWholeEntryFields(record, entry);
  // Zero is good here, unlike in format 1: the message was counted without a rewrite.
  if (entry->count < 0 || entry->count > 2) return EntryCheck::kDamaged;
  // Passes both record numbers as stored, since entry->record[1] reads 0 whenever the count is
  // below 2.
  return RecordsFit(*entry, LoadU16(&record[EntryAt::kRecords]), LoadU16(&record[EntryAt::kRecords + 2]))
             ? EntryCheck::kGood
             : EntryCheck::kDamaged;
}

}  // namespace undo_layout
}  // namespace zelpor
