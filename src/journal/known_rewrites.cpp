#include "journal/known_rewrites.h"

#include <cstring>
#include <vector>

#include "support/little_endian.h"

namespace zelpor {

void KnownRewrites::Load(Text undo_path, const UndoLogContents& contents) {
  contents_ = contents;
  entries_.clear();
  if (contents.header.entries == 0) return;
  file_.Name(undo_path);
  file_.OpenReadOwnLinks(kUndoRecordSize);
  // The header record of each entry, read many entries at a time; each
  // entry is checked when it is used.
  constexpr std::uint32_t kAtOnce = 16;
  std::vector<UndoRecord> records(kAtOnce);
  for (std::uint32_t n = 1; n <= contents.header.entries; n += kAtOnce) {
    const std::uint32_t count = std::min(kAtOnce, contents.header.entries - n + 1);
    file_.Seek(n);
    file_.ReadBytes(records.data(), count * kUndoRecordSize);
    for (std::uint32_t i = 0; i < count; ++i) entries_[LoadU16(&records[i][10])] = n + i;
  }
}

bool KnownRewrites::WroteExactly(std::uint16_t header_record, const MessageHeader& header, MessageTexts& texts) {
  const auto found = entries_.find(header_record);
  if (found == entries_.end() || header.block_count == 0 || !TextRecordsFitRecordNumbers(header)) return false;
  UndoEntry entry;
  if (ReadUndoEntry(file_, contents_, found->second, &entry) != EntryCheck::kGood) return false;
  if (entry.message_number != header.message_number || header.block_count < entry.count) return false;
  const std::uint16_t last = LastBlock(header);
  const std::uint16_t first = static_cast<std::uint16_t>(last - (entry.count - 1));
  if (entry.record[0] != first) return false;
  for (int i = 0; i < entry.count; ++i) {
    TextBlock now;
    texts.ReadRecord(entry.record[i], now);
    if (std::memcmp(now.Storage(), entry.after[i].Storage(), kTextRecordSize) != 0) return false;
  }
  return true;
}

void KnownRewrites::Close() {
  if (file_.IsOpen()) file_.Close();
}

}  // namespace zelpor
