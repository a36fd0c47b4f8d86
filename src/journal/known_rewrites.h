// The messages the last complete run rewrote, as its undo log tells: a
// message whose last records are still exactly what that run wrote is not
// rewritten again, whatever its text now holds (a quoted tear line above the
// real one would otherwise be stamped by every rerun).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "journal/undo_log.h"
#include "msgbase/message_header.h"
#include "msgbase/message_texts.h"

namespace zelpor {

class KnownRewrites {
 public:
  explicit KnownRewrites(DosFiles& dos) : file_(dos) {}

  // Reads the entries of a complete undo log that was checked.
  void Load(Text undo_path, const UndoLogContents& contents);
  // The message of this header record has exactly the last records the run
  // wrote, read through texts.
  bool WroteExactly(std::uint16_t header_record, const MessageHeader& header, MessageTexts& texts);
  // The last complete run, over the same list (by its CRC-32), counted the
  // message of this header record without rewriting it: by its entry, or,
  // where the log lists no such messages (the release before this one's),
  // by what its counters say it counted on the board beyond its entries.
  bool CountedUnrewritten(std::uint32_t list_index, std::uint16_t header_record, const MessageHeader& header,
                          std::uint32_t list_crc);
  // The repair of a log cut short kept the counts of the messages of this
  // list from list_index on: they are counted.
  void NoteCountedFrom(std::uint32_t list_index, std::uint32_t list_crc) {
    counted_from_ = list_index;
    counted_after_crc_ = list_crc;
    counted_after_known_ = true;
  }
  void Close();

 private:
  RecordFile file_;
  UndoLogContents contents_;
  // Each message's last entry, by its header record: of its rewrite, and of
  // its count without one.
  std::unordered_map<std::uint16_t, std::uint32_t> entries_;
  std::unordered_map<std::uint16_t, std::uint32_t> counted_;
  bool counted_after_known_ = false;
  std::uint32_t counted_from_ = 0;
  std::uint32_t counted_after_crc_ = 0;
  // Per board, what the run counted that no entry names.
  std::array<std::uint16_t, kTrafficBoards + 1> uncounted_{};
  void LoadEntries(Text undo_path, std::array<int, kTrafficBoards + 1>& counted_on);
};

}  // namespace zelpor
