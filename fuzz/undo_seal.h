// Makes the checksums of an undo log's bytes hold again after a change, so
// that what a fuzzer changed reaches the checks past the checksums: random
// bytes never pass a CRC-32.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "journal/undo_log.h"

namespace zelpor::fuzz {

inline void SealUndoLog(std::string& bytes) {
  if (bytes.size() < kUndoRecordSize) return;
  UndoRecord record;
  std::copy_n(bytes.begin(), kUndoRecordSize, record.begin());
  if (std::memcmp(record.data(), "ZUND", 4) != 0 || record[4] != kUndoFormat || record[5] != 0) return;
  SealUndoHeader(record);
  std::copy(record.begin(), record.end(), bytes.begin());
  UndoHeader header;
  std::uint16_t format = 0;
  if (DecodeUndoHeader(record, &header, &format) != HeaderCheck::kGood) return;
  for (std::size_t n = 1; (n + 1) * kUndoRecordSize <= bytes.size(); ++n) {
    const auto at = bytes.begin() + static_cast<long>(n * kUndoRecordSize);
    std::copy_n(at, kUndoRecordSize, record.begin());
    SealUndoRecord(header, static_cast<std::uint32_t>(n), record);
    std::copy(record.begin(), record.end(), at);
  }
}

}  // namespace zelpor::fuzz
