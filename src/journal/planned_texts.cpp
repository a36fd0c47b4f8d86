/*
 * Serves a message's text records from the cache of its reads, else from the undo log's entry of a
 * planned rewrite, else from the text file. WriteChanges adds an entry to the log, points the
 * table at it and refreshes the cache, so that a later ReadRecord sees the new text. SetMessage
 * has to come first for each message: it empties the cache and sets what its entries carry.
 */
#include "journal/planned_texts.h"

#include "msgbase/message_base.h"

#include <cstring>
#include <new>

namespace zelpor {

const PlannedTexts::PlannedRecord* PlannedTexts::PlannedFor(std::uint16_t record) const {
  if (!planned_ || planned_[record].planned == 0) return nullptr;
  return &planned_[record];
}

void PlannedTexts::ReadRecord(std::uint16_t record, TextBlock& block) {
  for (int i = 0; i < read_count_; ++i) {
    if (read_[i].record == record) {
      block = read_[i].block;
      return;
    }
  }
  // The message's last two records lie side by side: both come in one read.
  const std::uint16_t last = LastBlock(message_);
  const auto before_last = static_cast<std::uint16_t>(last - 1);
  // The pair comes from the file, which lacks planned text, so a planned rewrite of either record
  // rules this path out.
  if (read_count_ == 0 && message_.block_count >= 2 && TextRecordsFitRecordNumbers(message_) &&
      (record == last || record == before_last) && PlannedFor(last) == nullptr && PlannedFor(before_last) == nullptr) {
    std::uint8_t pair[2 * kTextRecordSize];
    texts_.Seek(before_last);
    texts_.ReadBytes(pair, sizeof pair);
    std::memcpy(read_[0].block.Storage(), pair, kTextRecordSize);
    std::memcpy(read_[1].block.Storage(), pair + kTextRecordSize, kTextRecordSize);
    read_[0].record = before_last;
    read_[1].record = last;
    read_count_ = 2;
    block = read_[record == last ? 1 : 0].block;
    return;
  }
  if (const PlannedRecord* planned = PlannedFor(record); planned != nullptr) {
    block = log_.Entry(planned->entry).after[planned->slot];
  } else {
    ReadTextBlock(texts_, record, block);
  }
  // The cache holds two records; a third is fetched anew each time.
  if (read_count_ < 2) read_[read_count_++] = Read{record, block};
}

UndoEntryParts PlannedTexts::MessageEntry(int count) const {
  UndoEntryParts entry;
  entry.message_number = message_.message_number;
  entry.board_number = message_.board_number;
  entry.header_record = header_record_;
  entry.count = count;
  return entry;
}

void PlannedTexts::NoteCounted() { last_entry_ = log_.Add(MessageEntry(0)); }

void PlannedTexts::NoteCountedBefore() {
  UndoEntryParts entry = MessageEntry(0);
  entry.carried = true;
  last_entry_ = log_.Add(entry);
}

void PlannedTexts::WriteChanges(const RecordChange* changes, int count) {
  // The records go to the undo log from where the rewrite has them.
  UndoEntryParts entry = MessageEntry(count);
  for (int i = 0; i < count && i < 2; ++i) {
    entry.record[i] = changes[i].record;
    entry.before[i] = changes[i].before;
    entry.after[i] = changes[i].after;
  }
  last_entry_ = log_.Add(entry);
  if (!planned_) {
    // 0x10000 slots cover each 16-bit record number, so indexing needs no range check.
    planned_.reset(static_cast<PlannedRecord*>(std::calloc(0x10000, sizeof(PlannedRecord))));
    if (!planned_) throw std::bad_alloc();
  }
  for (int i = 0; i < count && i < 2; ++i) {
    // A later rewrite of the same record replaces the earlier one here. Entry 3 changing records 7
    // and 8 sets planned_[7] to {3, 0, 1} and planned_[8] to {3, 1, 1}.
    planned_[changes[i].record] = PlannedRecord{last_entry_, static_cast<std::uint16_t>(i), 1};
    for (int j = 0; j < read_count_; ++j) {
      if (read_[j].record == changes[i].record) read_[j].block = *changes[i].after;
    }
  }
}

}  // namespace zelpor
