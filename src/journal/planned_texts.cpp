#include "journal/planned_texts.h"

namespace zelpor {

void PlannedTexts::ReadRecord(std::uint16_t record, TextBlock& block) {
  const auto found = planned_.find(record);
  if (found == planned_.end()) {
    texts_.Seek(record);
    texts_.Read(block.Storage());
    return;
  }
  block = log_.Entry(found->second.entry).after[found->second.index];
}

void PlannedTexts::WriteChanges(const RecordChange* changes, int count) {
  UndoEntry entry;
  entry.message_number = message_.message_number;
  entry.board_number = message_.board_number;
  entry.header_record = header_record_;
  entry.count = count;
  for (int i = 0; i < count && i < 2; ++i) {
    entry.record[i] = changes[i].record;
    entry.before[i] = *changes[i].before;
    entry.after[i] = *changes[i].after;
  }
  last_entry_ = log_.Add(entry);
  for (int i = 0; i < count && i < 2; ++i) planned_[changes[i].record] = Planned{last_entry_, i};
}

}  // namespace zelpor
