// The messages the last complete run rewrote, as its undo log tells: a
// message whose last records are still exactly what that run wrote is not
// rewritten again, whatever its text now holds (a quoted tear line above the
// real one would otherwise be stamped by every rerun).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "journal/undo_log.h"
#include "msgbase/base_files.h"
#include "msgbase/message_header.h"
#include "msgbase/message_texts.h"

namespace zelpor {

class KnownRewrites {
 public:
  explicit KnownRewrites(DosFiles& dos) : file_(dos) {}

  // Reads the entries of a complete undo log that was checked.
  void Load(const BaseFiles& files, const UndoLogContents& contents);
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
  // The last night's log was kept by an undo that took back the counts of
  // the messages of these header records, of those its run counted without
  // a rewrite: every other message of that list (by its CRC-32) that
  // cannot be rewritten is counted still.
  void NoteKeptLog(std::uint32_t list_crc, const std::vector<std::uint16_t>& taken_back) {
    kept_log_known_ = true;
    kept_log_crc_ = list_crc;
    taken_back_.clear();
    taken_back_.insert(taken_back.begin(), taken_back.end());
  }
  void Close();

 private:
  RecordFile file_;
  UndoLogContents contents_;
  // Each message's last entry, by its header record: of its rewrite, and of
  // its count without one.
  std::unordered_map<std::uint16_t, std::uint32_t> entries_;
  std::unordered_map<std::uint16_t, std::uint32_t> counted_;
  bool kept_log_known_ = false;
  std::uint32_t kept_log_crc_ = 0;
  std::unordered_set<std::uint16_t> taken_back_;
  bool counted_after_known_ = false;
  std::uint32_t counted_from_ = 0;
  std::uint32_t counted_after_crc_ = 0;
  // Per board, what the run counted that no entry names.
  std::array<std::uint16_t, kTrafficBoards + 1> uncounted_{};
  void LoadEntries(Text undo_path, std::array<int, kTrafficBoards + 1>& counted_on);
};

}  // namespace zelpor
