// How the two tearing methods write what they rewrote: the records of one
// rewrite as one section, so that no message is left half rewritten.
#pragma once

#include <cstdint>
#include "support/code_location.h"

#include "msgbase/text_block.h"
#include "support/step_markers.h"
#include "support/record_file.h"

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

struct TearContext {
  DosFiles& dos;
  MessageTexts& texts;
  StepMarkers& markers;
  Text find;     // Find_String, not empty
  Text replace;  // Replace_String, not empty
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

// The record before the last, then the last record, each as the rewrite
// left it.
void WriteLastTwoRecords(const TearContext& context, std::uint16_t last, const TextBlock& b, const TextBlock& new_b,
                         const TextBlock& t, const TextBlock& new_t);

}  // namespace zelpor
