#include <cstring>

#include "bytes/little_endian.h"
#include "journal/undo_log_layout.h"

// Format 1, as the last release wrote it: the header up to its counters, then
// an entry a record for each message it rewrote, laid out as format 2's but
// for its bytes 10 to 15, which it left unused (no header record, no
// checksum). Nothing in it says whether its run completed, nor whose base it
// is.
namespace zelpor::undo_layout {

void ClearFieldsPastLastReleaseHeader(UndoHeader* header) {
  header->entries = 0;
  header->run_number = 0;
  header->base = BaseIdentity{};
  header->reset = false;
  header->has_list_crc = false;
  header->has_listed_headers = false;
}

EntryCheck DecodeLastReleaseEntry(const UndoRecord& record, UndoEntry* entry) {
  DecodeWholeEntryFields(record, entry);
  // It named no header record, and counted no message without a rewrite.
  entry->header_record = 0;
  if (entry->count < 1 || entry->count > 2) return EntryCheck::kDamaged;
  return RecordsFit(*entry, LoadU16(&record[EntryAt::kRecords]), LoadU16(&record[EntryAt::kRecords + 2]))
             ? EntryCheck::kGood
             : EntryCheck::kDamaged;
}

void TakeLastReleaseEntries(UndoLogContents* log) {
  // Every whole record is an entry; there are no marks.
  log->header.entries = log->records;
}

}  // namespace zelpor::undo_layout
