/*
 * Carries a rewrite's changed records to the text file as a set that is put back when one write
 * fails.
 */
#include "msgbase/message_texts.h"

#include "msgbase/message_base.h"

namespace zelpor {

void WriteRecordChanges(DosFiles& dos, RecordFile& texts, const RecordChange* changes, int count,
                        CodeLocation where) {
  MustComplete section(dos);
  for (int i = 0; i < count; ++i) {
    texts.Seek(changes[i].record, where);
    const int error = texts.WriteUnchecked(changes[i].after->Storage());
    if (error == 0) continue;
    dos.TakePendingError();
    // Starts with the failed record itself: a failure at i = 2 puts back 2, 1 and 0. Results of
    // these writes are dropped, so error keeps the first failure.
    for (int j = i; j >= 0; --j) {
      texts.Seek(changes[j].record, where);
      texts.WriteUnchecked(changes[j].before->Storage());
      dos.TakePendingError();
    }
    dos.RuntimeErrorStop(error, where);
  }
}

void TextRecordFile::ReadRecord(std::uint16_t record, TextBlock& block) { ReadTextBlock(texts_, record, block); }

void TextRecordFile::WriteChanges(const RecordChange* changes, int count) {
  WriteRecordChanges(dos_, texts_, changes, count);
}

}  // namespace zelpor
