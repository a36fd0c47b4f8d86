// The tear-line rewrites on record values, without files: given the message's
// last record T (and the record before it, B) and the configured texts F and
// R, each answers whether it applies and builds the new records.
//
// The new records start as copies of the records as read, so the bytes after
// a new text's length keep what the record held. Nothing longer than 255
// characters is ever built.
#pragma once

#include <cstdint>

#include "msgbase/text_block.h"
#include "text/bounded_string.h"

namespace zelpor {

struct RuleResult {
  bool found = false;  // the method applies to this message
  bool fits = false;   // and its result fits a record: the new records are built
};

// Normal: the first F in T is replaced by R.
RuleResult RewriteInLastRecord(const TextBlock& t, Text f, Text r, TextBlock& new_t);

// Normal-Shifted: F in B. B ends just before F; the last record becomes R,
// whatever followed F in B, then T.
RuleResult RewriteFromRecordBefore(const TextBlock& b, const TextBlock& t, Text f, Text r, TextBlock& new_b,
                                   TextBlock& new_t);

// The boundary window: B from position 128 on, then T's beginning, 255
// characters at most. Answers the position in B at which F begins, or 0 when F
// is not in the window or begins in T's part of it.
int FindAcrossBoundary(const TextBlock& b, const TextBlock& t, Text f);

// The boundary rewrite of an F that begins at position k of B. B ends just
// before F. When T holds "* Origin" (Complex), the last record becomes R
// followed by the text after F from the origin line's own line break on: the
// blanks before "* Origin", then one LF and one CR before those, are kept, and
// everything else between F and the origin line leaves the message. Otherwise
// (Complex-Shifted) it becomes R, the rest of B after F, then T without the
// part of F that ran on into it.
RuleResult RewriteAcrossBoundary(const TextBlock& b, const TextBlock& t, Text f, Text r, int k, TextBlock& new_b,
                                 TextBlock& new_t, bool& shifted);

inline constexpr char kOriginAnchor[] = "* Origin";

}  // namespace zelpor
