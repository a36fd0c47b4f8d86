/*
 * Decides whether the closing text of a message already carries the replacement.
 * MessageRewrittenBefore reads the last one or two records, and AlreadyRewritten applies the rule
 * to their joined text.
 */
#include "tear/rewrite_guard.h"

#include <cstring>
#include <string_view>

#include "msgbase/message_base.h"

namespace zelpor {

bool AlreadyRewritten(const TextBlock* before_last, const TextBlock& last, Text f, Text r) {
  if (f.Length() == 0 || r.Length() == 0) return false;
  // Holds both texts, at most 255 bytes each, end to end, so that a string split across the two
  // records is found too.
  char joined[2 * 255];
  std::size_t length = 0;
  for (const TextBlock* block : {before_last, &last}) {
    if (block == nullptr) continue;
    const Text text = *block;
    std::memcpy(joined + length, text.Data(), static_cast<std::size_t>(text.Length()));
    length += static_cast<std::size_t>(block->Length());
  }
  const std::string_view text(joined, length);
  const std::string_view find(reinterpret_cast<const char*>(f.Data()), static_cast<std::size_t>(f.Length()));
  const std::string_view replace(reinterpret_cast<const char*>(r.Data()), static_cast<std::size_t>(r.Length()));
  if (text.find(replace) == std::string_view::npos) return false;
  // Every occurrence of F must lie inside some occurrence of R.
  for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + 1)) {
    bool covered = false;
    // An R that covers F at `at` starts at most R - F before it.
    const std::size_t from = at + find.size() >= replace.size() ? at + find.size() - replace.size() : 0;
    // With F of 5 bytes at 20 and R of 10 bytes, starts 15 to 20 are tried. Near the end of the
    // text compare sees fewer bytes than R has and finds them unequal.
    for (std::size_t start = from; start <= at && !covered; ++start) {
      covered = text.compare(start, replace.size(), replace) == 0;
    }
    if (!covered) return false;
  }
  return true;
}

bool MessageRewrittenBefore(const MessageHeader& header, const TearContext& context) {
  // Tested before any read, because last names a record of the message only when both hold.
  if (header.block_count == 0 || !TextRecordsFitRecordNumbers(header)) return false;
  const std::uint16_t last = LastBlock(header);
  TextBlock t;
  context.texts.ReadRecord(last, t);
  if (header.block_count == 1) return AlreadyRewritten(nullptr, t, context.find, context.replace);
  TextBlock b;
  context.texts.ReadRecord(static_cast<std::uint16_t>(last - 1), b);
  return AlreadyRewritten(&b, t, context.find, context.replace);
}

}  // namespace zelpor
