// One record of MSGTXT.BBS, 256 bytes: a length byte and up to 255 characters.
// The bytes after the length are not significant and are never read; a record
// written back keeps in them what the record held before.
#pragma once

#include "text/bounded_string.h"

namespace zelpor {

inline constexpr int kTextRecordSize = 256;
using TextBlock = BoundedString<255>;
static_assert(TextBlock::kStoredSize == kTextRecordSize);

}  // namespace zelpor
