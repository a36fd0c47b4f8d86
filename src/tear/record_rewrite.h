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

// Told of every rewrite before the first of its records is written (the undo
// log keeps what it changes). A failure there stops the run before the
// message is touched.
class RewriteObserver {
 public:
  virtual ~RewriteObserver() = default;
  virtual void BeforeRewrite(const RecordChange* changes, int count) = 0;
};

struct TearContext {
  DosFiles& dos;
  RecordFile& texts;  // MSGTXT.BBS, open
  StepMarkers& markers;
  Text find;     // Find_String, not empty
  Text replace;  // Replace_String, not empty
  RewriteObserver* observer = nullptr;
};

// Writes the changed records in order, as one section that a console break
// does not cut. When a write fails, every record of the change is written back
// as it was read (as far as the disk lets), and then the run stops with the
// first failure's number.
void WriteRecordChanges(const TearContext& context, const RecordChange* changes, int count,
                        CodeLocation where = CodeLocation::Here());

// The record before the last, then the last record, each as the rewrite
// left it.
void WriteLastTwoRecords(const TearContext& context, std::uint16_t last, const TextBlock& b, const TextBlock& new_b,
                         const TextBlock& t, const TextBlock& new_t, CodeLocation where = CodeLocation::Here());

}  // namespace zelpor
