// The last-record rewrite: "Normal" replaces the configured text inside the
// message's last record; "Normal-Shifted", for messages of three records or
// more, takes it from the record before the last and moves what followed it
// into the last record.
#pragma once

#include "msgbase/message_header.h"
#include "tear/record_rewrite.h"
#include "tear/rewrite_outcome.h"

namespace zelpor {

// Reads at most the last two records (the last one twice on the shifted path)
// and writes at most those two.
RewriteOutcome TearNormal(const MessageHeader& header, const TearContext& context);

}  // namespace zelpor
