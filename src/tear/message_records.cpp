/*
 * Tells whether a message's records have numbers that fit 16 bits, and writes a set of changed
 * records, putting the old contents back when one write fails.
 */
#include "tear/message_records.h"

namespace zelpor {

bool RecordsWithinFile(const MessageHeader& header) {
  // Added in 32 bits so that the sum cannot wrap: first record 65535 with two records gives 65536,
  // which is refused.
  return static_cast<std::uint32_t>(header.first_block) + header.block_count - 1 <= 0xFFFFu;
}

void WriteRecordChanges(const TearContext& context, const RecordChange* changes, int count,
                        CodeLocation where) {
  MustComplete section(context.dos);
  for (int i = 0; i < count; ++i) {
    context.texts.Seek(changes[i].record, where);
    const int error = context.texts.WriteUnchecked(changes[i].after->Storage());
    if (error == 0) continue;
    context.dos.TakePendingError();
    // Starts with the failed record itself, which may be partly written, and goes back to the
    // first.
    for (int j = i; j >= 0; --j) {
      context.texts.Seek(changes[j].record, where);
      context.texts.WriteUnchecked(changes[j].before->Storage());
      context.dos.TakePendingError();
    }
    context.dos.RuntimeErrorStop(error, where);
  }
}

}  // namespace zelpor
