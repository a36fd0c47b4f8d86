/*
 * Hands the last two records to WriteChanges in one call, each with its old and new text; last
 * must be at least 1.
 */
#include "tear/record_rewrite.h"

namespace zelpor {

void WriteLastTwoRecords(const TearContext& context, std::uint16_t last, const TextBlock& b, const TextBlock& new_b,
                         const TextBlock& t, const TextBlock& new_t) {
  const RecordChange changes[] = {{static_cast<std::uint16_t>(last - 1), &b, &new_b}, {last, &t, &new_t}};
  context.texts.WriteChanges(changes, 2);
}

}  // namespace zelpor
