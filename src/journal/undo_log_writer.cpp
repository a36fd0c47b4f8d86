#include "journal/undo_log_writer.h"

#include <optional>
#include <string>

namespace zelpor {
namespace {

// Entries go to the disk, and are read back, about this many bytes at a time.
constexpr std::size_t kBytesAtOnce = 16 * 1024;

// The undo log's own file operations: a failure there is never held (there
// would be no undo log to write the messages ahead of it with), and while the
// run plans, a console break waits for its next check, where it is held.
class JournalSection {
 public:
  explicit JournalSection(DosFiles& dos) : planning_(dos.HoldsStops()), not_held_(dos, false) {
    if (planning_) whole_.emplace(dos);
  }

 private:
  bool planning_;
  StopHolding not_held_;
  std::optional<MustComplete> whole_;
};

}  // namespace

void UndoLogWriter::Prepare(Text temporary_name, Text name, const UndoHeader& header) {
  header_ = header;
  header_.format = kUndoFormat;
  header_.entries = 0;
  header_.entries_bytes = 0;
  committed_ = false;
  name_ = name;
  temporary_name_ = temporary_name;
  at_.clear();
  pending_.clear();
  pending_at_ = 0;
  read_size_ = 0;
  read_at_ = 0;
  kept_.clear();
  kept_first_ = 1;
  // Made before the message loop, so that the loop needs no heap but for
  // the places of the entries.
  pending_.reserve(kBytesAtOnce + kEntryHeadSize + 4 * kTextRecordSize);
  if (!read_) read_.reset(new std::uint8_t[kBytesAtOnce]);
}

void UndoLogWriter::Start() {
  if (begun_) return;
  const JournalSection journal(file_.dos());
  file_.Name(temporary_name_);
  try {
    file_.CreateNewOverLeftover(kUndoRecordSize);
  } catch (...) {
    // A stop that came with the file made (a break): the file is this run's
    // to clear. One that came instead of it leaves the name alone, whoever's
    // file is there.
    begun_ = file_.IsOpen();
    throw;
  }
  begun_ = true;
}

std::uint32_t UndoLogWriter::Add(const UndoEntryParts& entry) {
  Start();
  const std::uint32_t n = ++header_.entries;
  if (in_memory_) {
    Kept kept{entry, {}};
    for (int r = 0; r < entry.count; ++r) kept.after[r] = entry.after[r]->ToString();
    kept_.push_back(std::move(kept));
    return n;
  }
  at_.push_back(header_.entries_bytes);
  AppendUndoEntry(header_, n, entry, &pending_);
  header_.entries_bytes = pending_at_ + static_cast<std::uint32_t>(pending_.size());
  if (pending_.size() >= kBytesAtOnce) Flush();
  return n;
}

void UndoLogWriter::Flush() {
  if (pending_.empty()) return;
  const JournalSection journal(file_.dos());
  file_.SeekByte(kUndoRecordSize + std::uint64_t{pending_at_});
  file_.WriteBytes(pending_.data(), static_cast<std::uint32_t>(pending_.size()));
  pending_at_ += static_cast<std::uint32_t>(pending_.size());
  pending_.clear();
}

const UndoEntry& UndoLogWriter::Entry(std::uint32_t n) {
  if (in_memory_) {
    const Kept& kept = kept_[n - kept_first_];
    entry_ = UndoEntry{};
    static_cast<UndoEntryHead&>(entry_) = kept;
    for (int r = 0; r < kept.count; ++r) entry_.after[r] = Text(kept.after[r]);
    return entry_;
  }
  const std::uint32_t at = EntryAt(n);
  const std::uint32_t size = EntrySize(n);
  const std::uint8_t* bytes = nullptr;
  if (at >= pending_at_) {
    bytes = pending_.data() + (at - pending_at_);
  } else {
    if (at < read_at_ || at + size > read_at_ + read_size_) {
      // An entry is smaller than the buffer.
      read_size_ = std::min<std::size_t>(kBytesAtOnce, pending_at_ - at);
      const JournalSection journal(file_.dos());
      file_.SeekByte(kUndoRecordSize + std::uint64_t{at});
      file_.ReadBytes(read_.get(), static_cast<std::uint32_t>(read_size_));
      read_at_ = at;
    }
    bytes = read_.get() + (at - read_at_);
  }
  // The entry was made by this run; what it reads back it wrote. Were it
  // not so, the records it gives would not be what the run planned: nothing
  // more is written, and the next run puts back what this one wrote.
  if (!DecodeOwnUndoEntryBytes(bytes, &entry_)) {
    file_.dos().StopWithReason(dos_error::kGeneralFailure,
                               "ZELPOR.UND: entry " + std::to_string(n) +
                                   " does not give back what this run planned; nothing more is written, and the next "
                                   "run puts back what this one wrote (error " +
                                   std::to_string(dos_error::kGeneralFailure) + ")");
  }
  return entry_;
}

const UndoEntry& UndoLogWriter::EntryToWrite(std::uint32_t n, MessageTexts& texts) {
  Entry(n);
  if (!in_memory_) return entry_;
  for (int r = 0; r < entry_.count; ++r) texts.ReadRecord(entry_.record[r], entry_.before[r]);
  while (!kept_.empty() && kept_first_ < n) {
    kept_.pop_front();
    ++kept_first_;
  }
  return entry_;
}

void UndoLogWriter::Commit() {
  Flush();
  UndoRecord record;
  // What lay past TRAFFIC.BBS's record, after the entries.
  header_.tail_length = static_cast<std::uint32_t>(header_.traffic.tail.size());
  const std::uint32_t tail = TailRecords(header_.tail_length);
  for (std::uint32_t part = 0; part < tail; ++part) {
    const std::uint32_t n = header_.entries + 1 + part;
    EncodeUndoTail(header_, n, part, record);
    file_.SeekByte(UndoRecordOffset(header_, n));
    file_.Write(record.data());
  }
  EncodeUndoHeader(header_, record);
  file_.Seek(0);
  file_.Write(record.data());
  file_.Sync();
  file_.dos().RenameFile(file_.name(), name_);
  committed_ = true;
  file_.Name(name_);
  file_.dos().SyncDirectoryOf(name_);
}

void UndoLogWriter::MarkRunComplete(const std::array<std::uint8_t, kTrafficRecordSize>& end_traffic) {
  UndoRecord record;
  const std::uint32_t n = FirstMarkNumber(header_);
  EncodeUndoMark(header_, n, UndoMark::kRunComplete, record, &end_traffic);
  file_.SeekByte(UndoRecordOffset(header_, n));
  file_.Write(record.data());
  file_.Sync();
}

void UndoLogWriter::Close() {
  if (begun_) file_.Close();
  begun_ = false;
}

void UndoLogWriter::Abandon() noexcept {
  if (begun_ && !committed_) file_.dos().RemoveLeftover(temporary_name_);
}

}  // namespace zelpor
