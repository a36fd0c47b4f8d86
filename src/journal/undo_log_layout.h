// The bytes every format of the undo log shares (undo_log.h draws them):
// the header's fields, the signatures of its records, an entry's first
// bytes and the checksum an entry, a tail record or a mark carries. Each
// format's entries are laid out and read in a file of their own:
// undo_format1.cpp (the last release's), undo_format2.cpp (an entry a
// record, the records whole) and undo_format3.cpp (an entry as long as its
// change). Only the undo log's own files include this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos/record_file.h"
#include "journal/undo_log.h"

namespace zelpor::undo_layout {

// The header record's fields, by offset: the encoder writes and the decoder
// reads them from this one table.
struct HeaderAt {
  static constexpr std::size_t kSignature = 0;
  static constexpr std::size_t kFormat = 4;
  static constexpr std::size_t kYear = 6;
  static constexpr std::size_t kMonth = 8;
  static constexpr std::size_t kDay = 9;
  static constexpr std::size_t kHour = 10;
  static constexpr std::size_t kMinute = 11;
  static constexpr std::size_t kSecond = 12;
  static constexpr std::size_t kWeekday = 13;
  static constexpr std::size_t kTrafficLength = 14;
  static constexpr std::size_t kTraffic = 16;
  // The last release's header ends here.
  static constexpr std::size_t kEntries = 416;
  static constexpr std::size_t kRunNumber = 420;
  static constexpr std::size_t kDirectoryDevice = 424;
  static constexpr std::size_t kDirectoryInode = 432;
  static constexpr std::size_t kTextDevice = 440;
  static constexpr std::size_t kTextInode = 448;
  static constexpr std::size_t kListCrc = 456;
  static constexpr std::size_t kFlags = 460;
  static constexpr std::size_t kTailLength = 464;
  static constexpr std::size_t kListLength = 468;
  static constexpr std::size_t kHeadersCrc = 472;
  static constexpr std::size_t kEntriesBytes = 476;  // format 3
  static constexpr std::size_t kMadeEntries = 480;   // when made whole
  static constexpr std::size_t kCrc = 1036;
};
// The bits of the header's byte HeaderAt::kFlags.
inline constexpr std::uint8_t kResetFlag = 1;
inline constexpr std::uint8_t kListCrcFlag = 2;
inline constexpr std::uint8_t kListedHeadersFlag = 4;
inline constexpr std::uint8_t kMadeWholeFlag = 8;

inline constexpr char kSignature[] = "ZUND";
inline constexpr std::uint8_t kEntryMark[] = {'U', 'E'};
inline constexpr std::uint8_t kCompleteMark[] = {'Z', 'E'};
inline constexpr std::uint8_t kUndoMark[] = {'Z', 'U'};
inline constexpr std::uint8_t kUndoEndedMark[] = {'Z', 'D'};
inline constexpr std::uint8_t kTailMark[] = {'U', 'T'};

// An entry's first sixteen bytes, in every format.
struct EntryAt {
  static constexpr std::size_t kMessage = 2;
  static constexpr std::size_t kBoard = 4;
  static constexpr std::size_t kCount = 5;
  static constexpr std::size_t kRecords = 6;  // two, two bytes each
  static constexpr std::size_t kHeaderRecord = 10;
  static constexpr std::size_t kCrc = 12;
};

inline bool SameStorage(const TextBlock& a, const TextBlock& b) {
  return std::memcmp(a.Storage(), b.Storage(), kTextRecordSize) == 0;
}

// An entry's or a mark's checksum: the run's number and the record's, then
// the record with its checksum field as zeros.
std::uint32_t BytesCrc(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes, std::size_t size);
// Record n's checksum put in place, and whether the one in place holds.
void Seal(const UndoHeader& header, std::uint32_t n, UndoRecord& record);
bool SealHolds(const UndoHeader& header, std::uint32_t n, const UndoRecord& record);

// An entry names no record for a message counted only, and its message's
// last two records in order for two.
bool RecordsFit(const UndoEntry& entry, std::uint16_t first_named, std::uint16_t second_named);

// Format 2's entry n, from its record, when its checksum holds.
EntryCheck DecodeWholeRecordEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record,
                                  UndoEntry* entry);
// Format 2's entry fields and records, unchecked: format 1's entries are
// laid out the same.
void DecodeWholeEntryFields(const UndoRecord& record, UndoEntry* entry);

// Format 1: the header's fields its header does not hold; an entry, which
// carries no checksum and names no header record; and the log's entries,
// which are its every whole record.
void ClearFieldsPastLastReleaseHeader(UndoHeader* header);
EntryCheck DecodeLastReleaseEntry(const UndoRecord& record, UndoEntry* entry);
void TakeLastReleaseEntries(UndoLogContents* log);

// Format 3: each entry from the one before, as far as the entries' bytes and
// the file reach; false when a damaged entry's next cannot be found.
bool FollowEntries(RecordFile& file, std::uint64_t size, UndoLogContents* log);

}  // namespace zelpor::undo_layout
