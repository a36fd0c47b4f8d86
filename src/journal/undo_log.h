// ZELPOR.UND, beside TRAFFIC.BBS: what the last run that rewrote messages
// changed, so that --undo can put it back and the next run can repair a
// message that a stopped or killed run left half written.
//
// Records of 1040 bytes, little-endian:
//
//   record 0, the header
//     offset  width  field
//          0      4  "ZUND"
//          4      2  format, 1
//          6      2  year the run began; 8 month, 9 day, 10 hour, 11 minute,
//                    12 second, 13 weekday, one byte each
//         14      2  length of the TRAFFIC.BBS record before the run (at most
//                    400), or 65535 when there was no TRAFFIC.BBS
//         16    400  that record
//   records 1 on, one per rewritten message, in the order of the rewrites
//          0      2  "UE"
//          2      2  MessageNumber, signed
//          4      1  BoardNumber
//          5      1  number of records changed, 1 or 2
//          6      2  the first changed record's number in MSGTXT.BBS
//          8      2  the second's, or 0
//         16    256  the first record as it was, then (272) as it became
//        528    256  the second record as it was, then (784) as it became
//
// An entry is written in one operation before the message's first record is,
// so a kill leaves at most a cut last entry, which is not read. Nothing is
// synced: the undo log is as durable as the records it describes.
#pragma once

#include <array>
#include <cstdint>

#include "journal/traffic_table.h"
#include "msgbase/message_header.h"
#include "msgbase/text_block.h"
#include "support/host.h"
#include "support/record_file.h"
#include "tear/record_rewrite.h"

namespace zelpor {

inline constexpr int kUndoRecordSize = 1040;

struct UndoHeader {
  LocalTime begin;
  TrafficBefore traffic;
};

struct UndoEntry {
  std::int16_t message_number = 0;
  std::uint8_t board_number = 0;
  int count = 0;
  std::uint16_t record[2] = {0, 0};
  TextBlock before[2];
  TextBlock after[2];
};

// What a message's changed records hold now, against its undo entry.
enum class RecordsNow {
  kAsBefore,     // never written, or put back
  kAsWritten,    // as the run left them
  kHalfWritten,  // one record new, the other still old
  kChangedSince, // something else wrote them
};
RecordsNow CompareRecords(const UndoEntry& entry, const TextBlock now[2]);

// Writes the undo log of one run.
class UndoLog : public RewriteObserver {
 public:
  explicit UndoLog(DosFiles& dos) : file_(dos) {}

  // Opens the run's undo log before the message loop. An old one is emptied
  // and given the new header only at the run's first rewrite: a run that
  // rewrites nothing, such as a second run over the same list, leaves the
  // last run's undo log as it is. Nothing in the loop then needs the heap.
  void Start(Text path, const UndoHeader& header);
  // The message the next rewrite belongs to.
  void SetMessage(const MessageHeader& header) { message_ = header; }
  void BeforeRewrite(const RecordChange* changes, int count) override;
  void Close() {
    if (file_.IsOpen()) file_.Close();
  }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void WriteHeader();

  RecordFile file_;
  UndoHeader header_;
  bool header_written_ = false;
  MessageHeader message_;
  std::uint32_t entries_ = 0;
};

// Reads an undo log: its header and how many whole entries follow. False when
// it is no undo log (too short, or another signature).
bool ReadUndoHeader(RecordFile& file, UndoHeader* header, std::uint32_t* entries);
// Entry n, from 1. False for a record that holds no entry.
bool ReadUndoEntry(RecordFile& file, std::uint32_t n, UndoEntry* entry);

}  // namespace zelpor
