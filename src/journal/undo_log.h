// ZELPOR.UND, beside TRAFFIC.BBS: what the last run that changed the base
// changed, so that --undo can put it back, and so that a run that was
// stopped, killed or cut off by a power failure is put back whole by the next.
//
// A run writes its undo log under another name (ZELPOR.$$$), syncs it, and
// only then gives it the name ZELPOR.UND and syncs the directory; no record
// of MSGTXT.BBS and no byte of TRAFFIC.BBS is written before. So the disk
// never holds a changed record without the entry that puts it back, and the
// last night's undo log never stands beside this night's records. When the
// run's changes are written and synced it appends a mark that says so.
//
// Records of 1040 bytes, little-endian. CRC-32 as zip computes it.
//
//   record 0, the header
//     offset  width  field
//          0      4  "ZUND"
//          4      2  format, 3 (formats 1 and 2 are read too: see below)
//          6      2  year the run began; 8 month, 9 day, 10 hour, 11 minute,
//                    12 second, 13 weekday, one byte each
//         14      2  length of the TRAFFIC.BBS record before the run (at most
//                    400), or 65535 when there was no TRAFFIC.BBS
//         16    400  that record
//        416      4  number of entries
//        420      4  the run's number, which every entry's checksum takes in,
//                    so that no entry of another run passes as this run's
//        424      8  device of the base directory; 432 its inode
//        440      8  device of MSGTXT.BBS; 448 its inode (0 and 0 when the
//                    base had no MSGTXT.BBS)
//        456      4  CRC-32 of the run's list (each entry of ECHOMAIL.BBS it
//                    took, two bytes, little-endian), when 460 says so
//        460      1  bit 0: the run zeroed the counters (RESET); bit 1: 456
//                    holds the list's CRC-32
//        464      4  length of what lay in TRAFFIC.BBS past its record, when
//                    the run cut it (RESET); it is kept in records of its
//                    own right after the entries
//        468      4  the number of entries of the run's list, when 460 says
//                    so (bit 2); 472 the CRC-32 of the headers it read for
//                    them (187 bytes each, in the order of the list, up to
//                    the first entry past the end of MSGHDR.BBS): with the
//                    list's CRC-32 they tell the base the log was made from,
//                    whatever its files' inode numbers are now
//        476      4  the bytes the entries take, from byte 1040 on
//        480      4  when 460 says so (bit 3): the log was cut short
//                    since its night and made whole again of the entries
//                    it still held, before an undo marked it; this is how
//                    many entries the run made (the rest were lost)
//       1036      4  CRC-32 of bytes 0 to 1035
//   from byte 1040, the entries, one per message the run counted, in the
//   order of the list, each right after the one before:
//          0      2  "UE"
//          2      2  MessageNumber, signed
//          4      1  BoardNumber
//          5      1  number of records changed, 1 or 2; 0 for a message the
//                    run counted but could not rewrite (record numbers 0);
//                    byte 16 of such an entry is 1 where the run did not
//                    count it, but carries on that the night before did
//          6      2  the first changed record's number in MSGTXT.BBS
//          8      2  the second's, or 0
//         10      2  the message's header record in MSGHDR.BBS
//         12      4  CRC-32 of the run's number and the entry's number (4
//                    bytes each), then the entry's bytes with these 4 as zeros
//         16      1  the first record's length as the run wrote it; 17 the
//                    second's
//         18      2  where the text the run changed begins, in the text of
//                    the records as they were, taken together; 20 where
//                    that text goes on after the change
//         22      2  how many bytes of new text the change puts between; 65535:
//                    the records as the run wrote them follow whole instead
//         24    256  the first record as it was, then the second's
//                    then the new text (or the records as written, 256 each)
//   What the run wrote is the records as they were with the change made:
//   their texts taken together, the new text put in place of what lay
//   between the two positions, cut again at the lengths it wrote; every byte
//   past a record's length stays as it was.
//   Then the records of 1040 bytes again, numbered on from the entries: first,
//   for what lay past TRAFFIC.BBS's record, records checksummed as an entry
//   is:
//          0      2  "UT"
//         12      4  CRC-32, as for an entry
//         16   1024  the next 1024 bytes (the last record holds the rest)
//   then marks, each a record of its own, checksummed as an entry is:
//          0      2  "ZE": the run's changes are all on the disk
//                    "ZU": an undo of the run began
//                    "ZD": that undo ended, and left some message as it was
//                    (the log is kept, so that nothing becomes lost)
//          2      1  1 when 16 holds the counters, else 0
//          3      9  zeros
//         12      4  CRC-32, as for an entry
//         16    400  the TRAFFIC.BBS record: for "ZE" as the run left it,
//                    for "ZU" as it was when the undo began, for "ZD" as
//                    the undo left it
//   A mark goes right after the last whole record the file holds; only the
//   first few marks are read (a log takes at most three kinds, in order).
//
// Format 2 is format 3 but for its entries and byte 476: every entry is a
// record of 1040 bytes, the first record as it was at 16, as it became at
// 272, the second's at 528 and 784 (bytes 16 to 23 hold no lengths), and
// its records are numbered from 1.
//
// Format 1, as the last release wrote it, is read for the repair and for
// --undo: the same header up to byte 415 and no more, then one entry per
// rewritten message, each written before the message's records, with bytes
// 10 to 15 unused (no header record, no checksum); a kill leaves at most the
// last entry cut. Nothing in it says whether its run completed, nor whose
// base it is.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bookkeeping/traffic_table.h"
#include "dos/record_file.h"
#include "host/host.h"
#include "msgbase/message_header.h"
#include "msgbase/text_block.h"

namespace zelpor {

inline constexpr int kUndoRecordSize = 1040;
inline constexpr std::uint16_t kUndoFormat = 3;
// The format whose every entry holds the records as written whole.
inline constexpr std::uint16_t kWholeEntriesUndoFormat = 2;
inline constexpr std::uint16_t kLastReleaseUndoFormat = 1;

// The base an undo log belongs to.
struct BaseIdentity {
  std::uint64_t directory_device = 0;
  std::uint64_t directory_inode = 0;
  std::uint64_t text_device = 0;
  std::uint64_t text_inode = 0;
  bool operator==(const BaseIdentity&) const = default;
};

struct UndoHeader {
  LocalTime begin;
  TrafficBefore traffic;
  std::uint32_t entries = 0;
  std::uint32_t run_number = 0;
  BaseIdentity base;
  std::uint16_t format = kUndoFormat;
  // Of what lay past TRAFFIC.BBS's record, as a header read names it: its
  // bytes are read only when the file holds them.
  std::uint32_t tail_length = 0;
  bool reset = false;  // the run zeroed the counters
  bool has_list_crc = false;
  std::uint32_t list_crc = 0;
  // The list's length and its headers' CRC-32, as the run read them.
  bool has_listed_headers = false;
  std::uint32_t list_length = 0;
  std::uint32_t headers_crc = 0;
  // Format 3: the bytes the entries take.
  std::uint32_t entries_bytes = 0;
  // Made whole after a cut: the entries the run made.
  bool made_whole = false;
  std::uint32_t made_entries = 0;
};

// The CRC-32 of a run's list as the header keeps it.
std::uint32_t ListCrc(const std::uint16_t* entries, std::uint32_t count);

// What an entry says of its message and records.
struct UndoEntryHead {
  std::int16_t message_number = 0;
  std::uint8_t board_number = 0;
  int count = 0;
  std::uint16_t record[2] = {0, 0};
  std::uint16_t header_record = 0;
  // Of a message counted only (count 0): the run did not count it, the night
  // before over the same list did, and a RESET run carries that on, so that
  // a rerun over the list after it counts it no more either.
  bool carried = false;
};

struct UndoEntry : UndoEntryHead {
  TextBlock before[2];
  TextBlock after[2];
};

// An entry as the plan has it: its records where they already are.
struct UndoEntryParts : UndoEntryHead {
  const TextBlock* before[2] = {nullptr, nullptr};
  const TextBlock* after[2] = {nullptr, nullptr};
};
UndoEntryParts PartsOf(const UndoEntry& entry);

using UndoRecord = std::array<std::uint8_t, kUndoRecordSize>;

// The records after the entries that hold what lay past TRAFFIC.BBS's record.
inline constexpr std::size_t kTailPerRecord = 1024;
// As many as a tail of that length takes.
std::uint32_t TailRecords(std::uint64_t tail_length);
void EncodeUndoTail(const UndoHeader& header, std::uint32_t n, std::uint32_t part, UndoRecord& record);
// Part part (from 0) of the tail, from record n: false when it is damaged.
bool DecodeUndoTail(const UndoHeader& header, std::uint32_t n, std::uint32_t part, const UndoRecord& record,
                    std::string* tail);


// Gives a header record, or record n of its log, the checksum it must
// carry, whatever else it holds: for the fuzzers, whose logs must pass their
// checksums to reach the checks after them.
void SealUndoHeader(UndoRecord& record);
void SealUndoRecord(const UndoHeader& header, std::uint32_t n, UndoRecord& record);
// The same for format 3's entry n, of size bytes.
void SealUndoEntryBytes(const UndoHeader& header, std::uint32_t n, std::uint8_t* bytes, std::size_t size);

// In the header's format (format 2 for a test's or a fuzzer's log).
void EncodeUndoHeader(const UndoHeader& header, UndoRecord& record);
// Entry n of format 2.
void EncodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntry& entry, UndoRecord& record);

// Where record n past the entries begins (a tail part or a mark), and in
// formats 1 and 2 entry n too.
std::uint64_t UndoRecordOffset(const UndoHeader& header, std::uint32_t n);
// The number of the first mark: right after the entries and the records of
// the tail (of header.tail_length bytes).
std::uint32_t FirstMarkNumber(const UndoHeader& header);
enum class UndoMark { kRunComplete, kUndoBegan, kUndoEnded };
// end, when given: the counters the mark holds.
void EncodeUndoMark(const UndoHeader& header, std::uint32_t n, UndoMark mark, UndoRecord& record,
                    const std::array<std::uint8_t, kTrafficRecordSize>* end = nullptr);

enum class HeaderCheck {
  kGood,
  kNoUndoLog,    // too short, or another signature
  kOtherFormat,  // a format this program does not write
  kDamaged,      // the checksum does not hold, or a field is out of range
};
HeaderCheck DecodeUndoHeader(const UndoRecord& record, UndoHeader* header, std::uint16_t* format);

enum class EntryCheck {
  kGood,
  kDamaged,  // the checksum does not hold, or a field is out of range
  kNoEntry,  // a mark, or the record is cut
};
EntryCheck DecodeUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoEntry* entry);
// Format 3's entries.
inline constexpr std::size_t kEntryHeadSize = 24;
// Entry n appended to bytes.
void AppendUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntryParts& entry,
                     std::vector<std::uint8_t>* bytes);
void AppendUndoEntry(const UndoHeader& header, std::uint32_t n, const UndoEntry& entry,
                     std::vector<std::uint8_t>* bytes);
// The bytes of the entry whose first kEntryHeadSize bytes are head, by what
// they say; 0 when they cannot be an entry's.
std::size_t UndoEntrySize(const std::uint8_t* head);
EntryCheck DecodeUndoEntryBytes(const UndoHeader& header, std::uint32_t n, const std::uint8_t* bytes,
                                std::size_t size, UndoEntry* entry);
// An entry this run made a moment ago: its checksum is not taken again.
// False when its change does not fit its records (what was read back is not
// what the run wrote).
bool DecodeOwnUndoEntryBytes(const std::uint8_t* bytes, UndoEntry* entry);

// The header record an entry's message was read from, without decoding the
// rest of it.
std::uint16_t HeaderRecordOfEntry(const UndoRecord& record);
// The number of records an entry changed, 0 for a message counted only.
int RecordCountOfEntry(const UndoRecord& record);
// The board an entry's message was counted on.
std::uint8_t BoardOfEntry(const UndoRecord& record);
// A whole mark with a checksum that holds; *end gets the counters the mark
// holds, and *has_end is set when it holds them.
bool DecodeUndoMark(const UndoHeader& header, std::uint32_t n, const UndoRecord& record, UndoMark* mark,
                    std::array<std::uint8_t, kTrafficRecordSize>* end = nullptr, bool* has_end = nullptr);

// What a message's changed records hold now, against its undo entry.
enum class RecordsNow {
  kAsBefore,     // never written, or put back
  kAsWritten,    // as the run left them
  kHalfWritten,  // one record new, the other still old
  kChangedSince, // something else wrote them
};
RecordsNow CompareRecords(const UndoEntry& entry, const TextBlock now[2]);
// The entry's records are the last ones of its message by the header as it
// is now.
bool NamesLastRecordsOf(const UndoEntry& entry, const MessageHeader& header);

// An undo log on the disk, read whole record by record.
struct UndoLogContents {
  HeaderCheck check = HeaderCheck::kNoUndoLog;
  std::uint16_t format = 0;
  UndoHeader header;
  // Whole records after the header: entries, then marks.
  std::uint32_t records = 0;
  // The file holds fewer entries than its header names: the whole ones
  // before the cut are read, the rest are not there.
  bool cut = false;
  // Also where the complete mark stands damaged: it is written only once
  // the run's every change is on the disk.
  bool run_complete = false;
  bool undo_began = false;
  bool undo_ended = false;
  // The counters as the run left them, from its complete mark.
  bool has_end_traffic = false;
  std::array<std::uint8_t, kTrafficRecordSize> end_traffic{};
  // The counters as they were when an undo began, and as it left them.
  bool has_undo_traffic = false;
  std::array<std::uint8_t, kTrafficRecordSize> undo_traffic{};
  bool has_left_traffic = false;
  std::array<std::uint8_t, kTrafficRecordSize> left_traffic{};
  // Where the next mark goes: right after the last whole record. A log cut
  // short has no such place (its marks would stand where its entries must).
  std::uint64_t next_mark_at = 0;
  // Format 3: where each entry begins, from byte 1040, for as many entries
  // as could be followed one after another, with what an entry's first
  // bytes say of it; size 0 for a damaged entry.
  struct EntryHead {
    std::uint32_t at;
    std::uint16_t size;
    std::uint16_t header_record;
    std::uint8_t count;
    std::uint8_t board;
    bool carried;
  };
  std::vector<EntryHead> heads;
};
// Reads the header and the marks after the entries of an open undo log.
UndoLogContents ReadUndoLog(RecordFile& file);
// Entry n, from 1: kNoEntry past the records the file holds.
EntryCheck ReadUndoEntry(RecordFile& file, const UndoLogContents& log, std::uint32_t n, UndoEntry* entry);
// Appends a mark after what the file holds, and syncs it; counters, when
// given, go with it. Not for a log cut short.
void AppendUndoMark(RecordFile& file, UndoLogContents& log, UndoMark mark,
                    const std::array<std::uint8_t, kTrafficRecordSize>* counters = nullptr);
// The most marks a log is read for.
inline constexpr std::uint32_t kMarksRead = 8;

}  // namespace zelpor
