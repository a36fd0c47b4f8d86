#include "journal/known_rewrites.h"

#include <algorithm>
#include <vector>

#include "bytes/little_endian.h"

namespace zelpor {

void KnownRewrites::Load(const BaseFiles& files, const UndoLogContents& contents) {
  contents_ = contents;
  entries_.clear();
  counted_.clear();
  uncounted_.fill(0);
  // What the run counted on each board, by its counters before and after.
  std::array<int, kTrafficBoards + 1> counted_on{};
  if (contents.has_end_traffic && contents.header.has_list_crc) {
    const TrafficBefore& before = contents.header.traffic;
    for (int board = 1; board <= kTrafficBoards; ++board) {
      const std::size_t at = static_cast<std::size_t>(2 * (board - 1));
      const int start = contents.header.reset || before.length == kNoTrafficFile || at + 2 > before.length
                            ? 0
                            : LoadU16(&before.record[at]);
      counted_on[static_cast<std::size_t>(board)] = LoadU16(&contents.end_traffic[at]) - start;
    }
  }
  if (contents.header.entries > 0) LoadEntries(files.undo, counted_on);
  // What the counters say the run counted beyond its entries: messages it
  // could not rewrite, which an undo log of the release before this one
  // does not list.
  for (std::size_t board = 1; board <= kTrafficBoards; ++board)
    uncounted_[board] = static_cast<std::uint16_t>(std::max(0, counted_on[board]));
}

void KnownRewrites::LoadEntries(Text undo_path, std::array<int, kTrafficBoards + 1>& counted_on) {
  const UndoLogContents& contents = contents_;
  file_.Name(undo_path);
  file_.OpenReadOwnLinks(kUndoRecordSize);
  const auto note = [&](std::uint32_t n, std::uint16_t header_record, int count, std::uint8_t board, bool carried) {
    auto& by_header = count == 0 ? counted_ : entries_;
    by_header[header_record] = n;
    // One the run carried on, it did not count.
    if (board >= 1 && board <= kTrafficBoards && !carried) --counted_on[board];
  };
  if (contents.format == kUndoFormat) {
    // What each entry's first bytes say was read with the log's contents.
    for (std::uint32_t i = 0; i < contents.heads.size(); ++i) {
      // A damaged entry names nothing.
      if (contents.heads[i].size > 0)
        note(i + 1, contents.heads[i].header_record, contents.heads[i].count, contents.heads[i].board,
             contents.heads[i].carried);
    }
    return;
  }
  // The header record of each entry, read many entries at a time; each
  // entry is checked when it is used.
  constexpr std::uint32_t kAtOnce = 16;
  std::vector<UndoRecord> records(kAtOnce);
  for (std::uint32_t n = 1; n <= contents.header.entries; n += kAtOnce) {
    const std::uint32_t count = std::min(kAtOnce, contents.header.entries - n + 1);
    file_.Seek(n);
    file_.ReadBytes(records.data(), count * kUndoRecordSize);
    for (std::uint32_t i = 0; i < count; ++i)
      note(n + i, HeaderRecordOfEntry(records[i]), RecordCountOfEntry(records[i]), BoardOfEntry(records[i]), false);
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

bool KnownRewrites::CountedUnrewritten(std::uint32_t list_index, std::uint16_t header_record,
                                       const MessageHeader& header, std::uint32_t list_crc) {
  if (kept_log_known_) return list_crc == kept_log_crc_ && taken_back_.count(header_record) == 0;
  if (counted_after_known_) return list_crc == counted_after_crc_ && list_index >= counted_from_;
  if (!contents_.header.has_list_crc || contents_.header.list_crc != list_crc) return false;
  const auto found = counted_.find(header_record);
  if (found != counted_.end()) {
    UndoEntry entry;
    return ReadUndoEntry(file_, contents_, found->second, &entry) == EntryCheck::kGood && entry.count == 0 &&
           NamesLastRecordsOf(entry, header);
  }
  // The run counted more on the message's board than its entries say: the
  // messages it could not rewrite, one each, in the order of the same list.
  if (header.board_number < 1 || header.board_number > kTrafficBoards || uncounted_[header.board_number] == 0)
    return false;
  --uncounted_[header.board_number];
  return true;
}

void KnownRewrites::Close() {
  // Load opens no file for a log without entries, so there may be nothing to close.
  if (file_.IsOpen()) file_.Close();
}

}  // namespace zelpor
