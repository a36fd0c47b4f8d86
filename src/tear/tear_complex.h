// The boundary rewrite, tried when the last-record rewrite did not rewrite:
// the configured text begins in the second half of the record before the last
// and ends there or runs on into the last record.
#pragma once

#include "msgbase/message_header.h"
#include "tear/record_rewrite.h"
#include "tear/rewrite_outcome.h"

namespace zelpor {

// Reads the last two records afresh and writes at most those two.
RewriteOutcome TearComplex(const MessageHeader& header, const TearContext& context);

}  // namespace zelpor
