// A message's text records in MSGTXT.BBS, read and written: where a rewrite
// reads them and puts what it changed, and how changed records reach the
// file, so that no message is left half written.
#pragma once

#include <cstdint>

#include "dos/code_location.h"
#include "dos/record_file.h"
#include "msgbase/text_block.h"

namespace zelpor {

struct RecordChange {
  std::uint16_t record;
  const TextBlock* before;  // as read
  const TextBlock* after;
};

// Where a rewrite reads a message's records and puts what it changed: the
// file itself, or the run's plan, which keeps every change in the undo log
// until the log is safe on the disk and only then writes the records.
class MessageTexts {
 public:
  virtual ~MessageTexts() = default;
  virtual void ReadRecord(std::uint16_t record, TextBlock& block) = 0;
  // The records of one rewrite, in order.
  virtual void WriteChanges(const RecordChange* changes, int count) = 0;
};

// MSGTXT.BBS itself, open for reading and writing.
class TextRecordFile : public MessageTexts {
 public:
  TextRecordFile(DosFiles& dos, RecordFile& texts) : dos_(dos), texts_(texts) {}
  void ReadRecord(std::uint16_t record, TextBlock& block) override;
  void WriteChanges(const RecordChange* changes, int count) override;

 private:
  DosFiles& dos_;
  RecordFile& texts_;
};

// Writes the changed records in order, as one section that a console break
// does not cut. When a write fails, every record of the change is written back
// as it was read (as far as the disk lets), and then the run stops with the
// first failure's number.
void WriteRecordChanges(DosFiles& dos, RecordFile& texts, const RecordChange* changes, int count,
                        CodeLocation where = CodeLocation::Here());

}  // namespace zelpor
