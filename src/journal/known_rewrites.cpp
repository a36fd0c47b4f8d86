/*
 * Tells from the last run's undo log which messages that run already dealt with. Load sorts the
 * entries by header record into two maps, one for rewrites and one for messages only counted.
 * WroteExactly and CountedUnrewritten look a message up there and read its entry again from the
 * same open file, so they belong between Load and Close.
 */
#include "journal/known_rewrites.h"

#include <algorithm>
#include <vector>

namespace zelpor {

void KnownRewrites::Load(Text undo_path, const UndoLogContents& contents) {
  contents_ = contents;
  entries_.clear();
  counted_.clear();
  if (contents.header.entries == 0) return;
  file_.Name(undo_path);
  file_.OpenReadOwnLinks(kUndoRecordSize);
  // The header record of each entry, read many entries at a time; each
  // entry is checked when it is used.
  constexpr std::uint32_t kAtOnce = 16;
  std::vector<UndoRecord> records(kAtOnce);
  for (std::uint32_t n = 1; n <= contents.header.entries; n += kAtOnce) {
    // The last batch may be short: 18 entries are read as 16 from n = 1, then 2 from n = 17.
    const std::uint32_t count = std::min(kAtOnce, contents.header.entries - n + 1);
    file_.Seek(n);
    file_.ReadBytes(records.data(), count * kUndoRecordSize);
    for (std::uint32_t i = 0; i < count; ++i) {
      auto& by_header = RecordCountOfEntry(records[i]) == 0 ? counted_ : entries_;
      // Entry numbers start at 1, and a later entry for the same header record replaces the
      // earlier one.
      by_header[HeaderRecordOfEntry(records[i])] = n + i;
    }
  }
}

bool KnownRewrites::WroteExactly(std::uint16_t header_record, const MessageHeader& header, MessageTexts& texts) {
  const auto found = entries_.find(header_record);
  if (found == entries_.end()) return false;
  UndoEntry entry;
  if (ReadUndoEntry(file_, contents_, found->second, &entry) != EntryCheck::kGood) return false;
  if (!NamesLastRecordsOf(entry, header)) return false;
  TextBlock now[2];
  for (int i = 0; i < entry.count; ++i) texts.ReadRecord(entry.record[i], now[i]);
  return CompareRecords(entry, now) == RecordsNow::kAsWritten;
}

bool KnownRewrites::CountedUnrewritten(std::uint16_t header_record, const MessageHeader& header,
                                       std::uint32_t list_crc) {
  if (!contents_.header.has_list_crc || contents_.header.list_crc != list_crc) return false;
  const auto found = counted_.find(header_record);
  if (found == counted_.end()) return false;
  UndoEntry entry;
  if (ReadUndoEntry(file_, contents_, found->second, &entry) != EntryCheck::kGood) return false;
  return entry.count == 0 && NamesLastRecordsOf(entry, header);
}

void KnownRewrites::Close() {
  // Load opens no file for a log without entries, so there may be nothing to close.
  if (file_.IsOpen()) file_.Close();
}

}  // namespace zelpor
