// The run's plan of its rewrites. The rewrites read a message's records as
// the run would have left them so far (a message listed twice, or two
// messages that share a record, see the earlier rewrite), and every rewrite
// goes into the undo log instead of MSGTXT.BBS. The run writes the records
// only after the undo log is safe on the disk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "journal/undo_log_writer.h"
#include "msgbase/message_header.h"
#include "msgbase/message_texts.h"

namespace zelpor {

class PlannedTexts : public MessageTexts {
 public:
  PlannedTexts(RecordFile& texts, UndoPlan& log) : texts_(texts), log_(log) {}

  // The message the next rewrite belongs to, and its header record.
  void SetMessage(const MessageHeader& header, std::uint16_t header_record) {
    message_ = header;
    header_record_ = header_record;
    last_entry_ = 0;
    read_count_ = 0;
  }
  // The entry of the current message's rewrite, or 0 when it has none.
  std::uint32_t last_entry() const { return last_entry_; }

  void ReadRecord(std::uint16_t record, TextBlock& block) override;
  void WriteChanges(const RecordChange* changes, int count) override;
  // The current message is counted but not rewritten: its entry names no
  // record, so that --undo takes its count back and a rerun knows it.
  void NoteCounted();
  // The same for a message the run does not count, which the night before
  // over the same list counted: carried on in the undo log (a RESET's).
  void NoteCountedBefore();

 private:
  // The current message's entry, its records not yet filled in.
  UndoEntryParts MessageEntry(int count) const;

  RecordFile& texts_;
  UndoPlan& log_;
  MessageHeader message_;
  std::uint16_t header_record_ = 0;
  std::uint32_t last_entry_ = 0;
  // The planned rewrite that changed a record last: its entry, and the
  // record's place in that entry's two. All zero bytes: none.
  struct PlannedRecord {
    std::uint32_t entry;
    std::uint16_t slot;
    std::uint16_t planned;
  };
  // Where each record's new text is, by record number, or null before the
  // first rewrite. Made then, the size the record numbers can reach, of zero
  // pages the system gives: only what a run touches is ever made.
  const PlannedRecord* PlannedFor(std::uint16_t record) const;
  struct FreeTable {
    void operator()(PlannedRecord* table) const { std::free(table); }
  };
  std::unique_ptr<PlannedRecord[], FreeTable> planned_;
  // The current message's records as read: the guard and both methods read
  // the same two, from the disk once.
  struct Read {
    std::uint16_t record;
    TextBlock block;
  };
  Read read_[2];
  int read_count_ = 0;
};

}  // namespace zelpor
