// Whether a message was rewritten before: a second run over the same list
// (cron and a run by hand, a night the tosser did not export) must not stamp
// the tear line again.
//
// The closing text of a message is its last record, after the record before
// it when there is one. The message was rewritten when Replace_String occurs
// in that text and Find_String occurs there only inside occurrences of
// Replace_String, or not at all. So a Replace_String that extends the
// Find_String is not stamped twice, and one contained in it ("--- A beta" to
// "--- A") still lets a fresh message be rewritten.
#pragma once

#include "msgbase/message_header.h"
#include "msgbase/text_block.h"
#include "tear/record_rewrite.h"
#include "text/bounded_string.h"

namespace zelpor {

// before_last is null for a message of one record.
bool AlreadyRewritten(const TextBlock* before_last, const TextBlock& last, Text f, Text r);

// Reads the message's last two records and asks the rule. A message with no
// text, or whose records pass record 65535, was not rewritten.
bool MessageRewrittenBefore(const MessageHeader& header, const TearContext& context);

}  // namespace zelpor
