// Writes a run's undo log: every entry under a name of its own, then the
// header, a sync, the undo log's own name and a sync of the directory
// (Commit); only then may the run change the base. What the run wrote is read
// back from it to be written into MSGTXT.BBS, and when every change is on the
// disk the run says so with a mark (MarkRunComplete).
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "journal/undo_log.h"
#include "msgbase/message_texts.h"

namespace zelpor {

class UndoLogWriter {
 public:
  explicit UndoLogWriter(DosFiles& dos) : file_(dos) {}

  // What the log will be: nothing is written until the first entry, or Start.
  void Prepare(Text temporary_name, Text name, const UndoHeader& header);
  // Starts the log under the temporary name; a file left there by a run
  // that was stopped before its Commit is removed first.
  void Start();
  // Room for the places of as many entries, so that adding them needs no heap.
  void Reserve(std::uint32_t entries) { at_.reserve(entries); }
  // Adds an entry, answers its number (from 1).
  std::uint32_t Add(const UndoEntryParts& entry);
  std::uint32_t Add(const UndoEntry& entry) { return Add(PartsOf(entry)); }
  // Entry n as added, for the plan. With the entries in memory, its old
  // text is not kept: it is in MSGTXT.BBS until the run writes the entry.
  const UndoEntry& Entry(std::uint32_t n);
  // Entry n whole, as the run writes it into MSGTXT.BBS, in the order of the
  // entries: no entry before it is asked for again. Kept in memory, its old
  // text is read from texts, where it still is.
  const UndoEntry& EntryToWrite(std::uint32_t n, MessageTexts& texts);

  // A run over a host that keeps every write in memory (the preview) keeps
  // its entries in memory instead of in the file, and of each only its
  // records and their new text: what it holds is bounded by the records it
  // would change. The header, the commit and the marks go to the file as
  // ever.
  void KeepEntriesInMemory() { in_memory_ = true; }
  std::uint32_t entries() const { return header_.entries; }
  // The run's list, whose CRC-32 the header keeps for the next run.
  void SetList(std::uint32_t list_crc) {
    header_.list_crc = list_crc;
    header_.has_list_crc = true;
  }
  // The length of the run's list and the CRC-32 of the headers it read for
  // it, by which the next run knows the base this log was made from.
  void SetListedHeaders(std::uint32_t list_length, std::uint32_t headers_crc) {
    header_.list_length = list_length;
    header_.headers_crc = headers_crc;
    header_.has_listed_headers = true;
  }
  void Commit();
  // With the counters as the run left them, so that an undo that leaves a
  // message alone can keep its count.
  void MarkRunComplete(const std::array<std::uint8_t, kTrafficRecordSize>& end_traffic);
  void Close();
  // A run that stops before its Commit leaves nothing under the temporary
  // name; the file may still be open.
  void Abandon() noexcept;

 private:
  void Flush();

  // Entry n's bytes, from the end of the header on.
  std::uint32_t EntryAt(std::uint32_t n) const { return at_[n - 1]; }
  std::uint32_t EntrySize(std::uint32_t n) const {
    return (n < at_.size() ? at_[n] : header_.entries_bytes) - at_[n - 1];
  }

  RecordFile file_;
  FileName name_;
  FileName temporary_name_;
  bool begun_ = false;
  bool committed_ = false;
  UndoHeader header_;
  // Where each entry begins, from the end of the header on.
  std::vector<std::uint32_t> at_;
  // The bytes of the entries not yet written, from pending_at_ on.
  std::vector<std::uint8_t> pending_;
  std::uint32_t pending_at_ = 0;
  // The bytes last read back, from read_at_ on: read_size_ of them, in a
  // buffer that is read into, never filled first.
  std::unique_ptr<std::uint8_t[]> read_;
  std::size_t read_size_ = 0;
  std::uint32_t read_at_ = 0;
  UndoEntry entry_;
  bool in_memory_ = false;
  // Entries from number kept_first_ on, each with its new text only.
  struct Kept : UndoEntryHead {
    std::string after[2];
  };
  std::deque<Kept> kept_;
  std::uint32_t kept_first_ = 1;
};

// What the run's plan may do with its undo log: add the entries and read
// them back, and name the list and the headers they were made from.
class UndoPlan {
 public:
  explicit UndoPlan(UndoLogWriter& log) : log_(log) {}

  void Reserve(std::uint32_t entries) { log_.Reserve(entries); }
  std::uint32_t Add(const UndoEntryParts& entry) { return log_.Add(entry); }
  std::uint32_t Add(const UndoEntry& entry) { return log_.Add(entry); }
  const UndoEntry& Entry(std::uint32_t n) { return log_.Entry(n); }
  void SetList(std::uint32_t list_crc) { log_.SetList(list_crc); }
  void SetListedHeaders(std::uint32_t list_length, std::uint32_t headers_crc) {
    log_.SetListedHeaders(list_length, headers_crc);
  }

 private:
  UndoLogWriter& log_;
};

}  // namespace zelpor
