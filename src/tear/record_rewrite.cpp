#include "tear/record_rewrite.h"

namespace zelpor {

void WriteRecordChanges(const TearContext& context, const RecordChange* changes, int count,
                        CodeLocation where) {
  if (context.observer != nullptr) context.observer->BeforeRewrite(changes, count);
  MustComplete section(context.dos);
  for (int i = 0; i < count; ++i) {
    context.texts.Seek(changes[i].record, where);
    const int error = context.texts.WriteUnchecked(changes[i].after->Storage());
    if (error == 0) continue;
    context.dos.TakePendingError();
    for (int j = i; j >= 0; --j) {
      context.texts.Seek(changes[j].record, where);
      context.texts.WriteUnchecked(changes[j].before->Storage());
      context.dos.TakePendingError();
    }
    context.dos.RuntimeErrorStop(error, where);
  }
}

void WriteLastTwoRecords(const TearContext& context, std::uint16_t last, const TextBlock& b, const TextBlock& new_b,
                         const TextBlock& t, const TextBlock& new_t, CodeLocation where) {
  const RecordChange changes[] = {{static_cast<std::uint16_t>(last - 1), &b, &new_b}, {last, &t, &new_t}};
  WriteRecordChanges(context, changes, 2, where);
}

}  // namespace zelpor
