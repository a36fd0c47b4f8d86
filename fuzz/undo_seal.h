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
  if (std::memcmp(record.data(), "ZUND", 4) != 0 || record[5] != 0 ||
      (record[4] != kUndoFormat && record[4] != kWholeEntriesUndoFormat))
    return;
  SealUndoHeader(record);
  std::copy(record.begin(), record.end(), bytes.begin());
  UndoHeader header;
  std::uint16_t format = 0;
  if (DecodeUndoHeader(record, &header, &format) != HeaderCheck::kGood) return;
  std::uint32_t first_record = 1;
  if (format == kUndoFormat) {
    // Each entry from the one before, as far as their lengths lead.
    std::size_t at = kUndoRecordSize;
    const std::size_t end = std::min<std::size_t>(bytes.size(), kUndoRecordSize + std::size_t{header.entries_bytes});
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (std::uint32_t n = 1; n <= header.entries && at + kEntryHeadSize <= end; ++n) {
      const std::size_t size = UndoEntrySize(data + at);
      if (size == 0 || at + size > end) break;
      SealUndoEntryBytes(header, n, data + at, size);
      at += size;
    }
    // No record past the entries has a number after the last one there can be.
    if (header.entries == 0xFFFFFFFFu) return;
    first_record = header.entries + 1;
  }
  // As far as the bytes reach, and no further than the numbers do.
  for (std::uint32_t n = first_record; n >= first_record && UndoRecordOffset(header, n) + kUndoRecordSize <= bytes.size();
       ++n) {
    const auto at = bytes.begin() + static_cast<long>(UndoRecordOffset(header, n));
    std::copy_n(at, kUndoRecordSize, record.begin());
    SealUndoRecord(header, n, record);
    std::copy(record.begin(), record.end(), at);
  }
}

}  // namespace zelpor::fuzz
