#include "journal/undo_journal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "msgbase/echomail_list.h"
#include "msgbase/message_base.h"
#include "msgbase/message_texts.h"

namespace zelpor {
namespace {

Text Line(std::string& buffer, const char* prefix, const char* rest) {
  buffer = std::string(prefix) + rest;
  return Text(buffer.c_str());
}

void Note(std::array<std::uint16_t, kTrafficBoards + 1>& boards, std::uint8_t board) {
  if (board >= 1 && board <= kTrafficBoards) ++boards[board];
}

// A repair's lines begin " * REPAIR: ", an undo's " * UNDO: ", also an
// interrupted undo's that a run finishes.
const char* PutBackPrefix(PutBackWhy why) {
  return why == PutBackWhy::kInterruptedRun || why == PutBackWhy::kLastReleaseRun ? " * REPAIR: " : " * UNDO: ";
}

}  // namespace

bool MessagesPutBack::NothingUndone() const {
  return std::all_of(undone.begin(), undone.end(), [](auto n) { return n == 0; });
}

// The entry's records are the message's last ones by its header as it is now.
bool UndoJournal::StillItsRecords(std::uint64_t header_count, const UndoEntry& entry) {
  if (contents_.format != kLastReleaseUndoFormat) {
    if (entry.header_record >= header_count) return false;
    return NamesLastRecordsOf(entry, ReadHeader(headers_, entry.header_record));
  }
  // The last release named no header record: a header whose last records
  // these are is looked for.
  if (headers_by_record_.empty()) {
    for (std::uint64_t h = 0; h < header_count && h <= 0xFFFF; ++h) {
      const MessageHeader header = ReadHeader(headers_, static_cast<std::uint16_t>(h));
      if (header.block_count < 1 || !TextRecordsFitRecordNumbers(header)) continue;
      const std::uint16_t last = LastBlock(header);
      headers_by_record_.emplace(last, static_cast<std::uint16_t>(h));
      if (header.block_count >= 2) headers_by_record_.emplace(static_cast<std::uint16_t>(last - 1), static_cast<std::uint16_t>(h));
    }
  }
  const auto [first, end] = headers_by_record_.equal_range(entry.record[0]);
  for (auto at = first; at != end; ++at) {
    if (NamesLastRecordsOf(entry, ReadHeader(headers_, at->second))) return true;
  }
  return false;
}

BaseIdentity IdentifyBase(DosFiles& dos, const BaseFiles& files) {
  BaseIdentity base;
  const FileIdentity undo = dos.Identify(files.undo);
  base.directory_device = undo.directory_device;
  base.directory_inode = undo.directory_inode;
  const FileIdentity texts = dos.Identify(files.texts);
  if (texts.exists) {
    base.text_device = texts.device;
    base.text_inode = texts.inode;
  }
  return base;
}

std::string UndoJournal::Named() {
  std::string resolved;
  dos_.Resolve(files_.undo, &resolved);
  return "ZELPOR.UND (" + resolved + ")";
}

void UndoJournal::Refuse(Refusal refusal, const char* what, const char* reason) {
  // A run does not write over an undo log it cannot read.
  const bool undo = caller_ == JournalCaller::kUndo;
  const bool stops = !undo && refusal == Refusal::kUnreadable;
  const char* prefix = Prefix();
  std::string line;
  const char* consequence = undo ? ", Nothing Undone" : stops ? ", Run Stopped" : ", Left As It Is";
  log_.WriteLogLine(Line(line, prefix, (std::string("ZELPOR.UND ") + what + consequence).c_str()));
  const std::string named = Named() + ": " + reason;
  if (stops) {
    dos_.StopWithReason(dos_error::kUnreadableUndoLog,
                        named + "; it may be the only way back for a run that did not complete, so this run changes "
                                "nothing while it is there: see what a run would do with zelpor --dry-run, then move "
                                "ZELPOR.UND aside (error " + std::to_string(dos_error::kUnreadableUndoLog) + ")");
  }
  WriteStandardError(dos_.host(), "zelpor: " + named +
                                      (undo ? "; nothing undone\n" : "; left as it is, nothing put back from it\n"));
}

UndoLogState UndoJournal::Open() {
  const char* prefix = Prefix();
  if (!dos_.FileExists(files_.undo)) return UndoLogState::kMissing;
  file_.Name(files_.undo);
  file_.OpenReadOwnLinks(kUndoRecordSize);
  // A log of no bytes names no change (a run killed right after it made
  // the file): it goes, and the run goes on.
  if (file_.Size() == 0) {
    file_.Close();
    dos_.RemoveFile(files_.undo);
    dos_.SyncDirectoryOf(files_.undo);
    std::string line;
    log_.WriteLogLine(Line(line, prefix, "ZELPOR.UND Was Empty, Removed"));
    return UndoLogState::kMissing;
  }
  contents_ = ReadUndoLog(file_);
  switch (contents_.check) {
    case HeaderCheck::kGood: break;
    case HeaderCheck::kNoUndoLog:
      file_.Close();
      Refuse(Refusal::kUnreadable, "Is No Undo Log", "not an undo log");
      return UndoLogState::kUnreadable;
    case HeaderCheck::kOtherFormat:
      file_.Close();
      if (contents_.format < kUndoFormat) {
        Refuse(Refusal::kUnreadable, "Is Of An Older Format",
               "written by an older Zelpor in a format this one does not read");
      } else {
        Refuse(Refusal::kUnreadable, "Is Of An Unknown Format", "written in a format this Zelpor does not know");
      }
      return UndoLogState::kUnreadable;
    case HeaderCheck::kDamaged:
      file_.Close();
      Refuse(Refusal::kUnreadable, "Is Damaged", "its header is damaged (the checksum does not hold)");
      return UndoLogState::kUnreadable;
  }
  if (contents_.cut) {
    std::string line;
    const std::string counts = std::to_string(contents_.header.entries) + " Entries, Holds " +
                               std::to_string(contents_.records);
    log_.WriteLogLine(Line(line, prefix, ("ZELPOR.UND Is Cut Short: Names " + counts).c_str()));
    WriteStandardError(dos_.host(), "zelpor: " + Named() + " is cut short: it names " +
                                        std::to_string(contents_.header.entries) + " entries and holds " +
                                        std::to_string(contents_.records) +
                                        "; the whole ones are used, the messages of the rest are left as they are\n");
  }
  // The last release's says neither whose base it is nor whether its run
  // completed.
  if (contents_.format == kLastReleaseUndoFormat) return UndoLogState::kLastRelease;
  const BaseIdentity now = IdentifyBase(dos_, files_);
  const BaseIdentity& then = contents_.header.base;
  const bool same_directory =
      now.directory_device == then.directory_device && now.directory_inode == then.directory_inode;
  const bool same_texts = contents_.header.entries == 0 ||
                          (now.text_device == then.text_device && now.text_inode == then.text_inode);
  // The same files, or a copy of them (a restore, a move, a file system
  // whose inode numbers do not last) that holds what the log was made from.
  if ((!same_directory || !same_texts) && !HoldsWhatItWasMadeFrom()) {
    Refuse(Refusal::kAnotherBase, "Belongs To Another Base",
           "it belongs to another message base (or to another MSGTXT.BBS than this one)");
    return UndoLogState::kRefused;
  }
  if (contents_.undo_ended) return UndoLogState::kUndoEnded;
  if (contents_.undo_began) return UndoLogState::kInterruptedUndo;
  return contents_.run_complete ? UndoLogState::kComplete : UndoLogState::kInterruptedRun;
}

bool UndoJournal::ListAsItWas() {
  if (!list_as_it_was_.has_value()) list_as_it_was_ = ReadListAsItWas();
  return *list_as_it_was_;
}

bool UndoJournal::ReadListAsItWas() {
  const UndoHeader& header = contents_.header;
  if (!header.has_list_crc || !header.has_listed_headers || header.list_length == 0 ||
      header.list_length > 0xFFFF || !dos_.FileExists(files_.echomail) || !dos_.FileExists(files_.headers))
    return false;
  RecordFile echomail(dos_);
  echomail.Name(files_.echomail);
  echomail.OpenRead(kEchomailRecordSize);
  // A tosser may have listed more messages since: the run's are the first.
  if (echomail.Size() < std::uint64_t{header.list_length} * kEchomailRecordSize) {
    echomail.Close();
    return false;
  }
  std::vector<std::uint8_t> bytes(std::size_t{header.list_length} * kEchomailRecordSize);
  echomail.ReadBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  echomail.Close();
  std::vector<std::uint16_t> entries(header.list_length);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = LoadU16(&bytes[2 * i]);
  if (ListCrc(entries.data(), header.list_length) != header.list_crc) return false;
  RecordFile headers(dos_);
  headers.Name(files_.headers);
  headers.OpenRead(kHeaderRecordSize);
  const bool same = ListedHeadersCrc(headers, entries.data(), header.list_length) == header.headers_crc;
  headers.Close();
  if (same) list_ = std::move(entries);
  return same;
}

bool UndoJournal::CountedAfterTheCut(std::uint32_t* list_index, std::uint32_t* list_crc) const {
  if (!counted_after_cut_) return false;
  *list_index = counted_from_;
  *list_crc = contents_.header.list_crc;
  return true;
}

bool UndoJournal::CountsTakenBack(std::vector<std::uint16_t>* header_records) {
  header_records->clear();
  const UndoHeader& header = contents_.header;
  if (!contents_.undo_ended || !contents_.has_left_traffic || !contents_.has_undo_traffic || !header.has_list_crc ||
      !(contents_.run_complete || header.made_whole))
    return false;
  // A RESET night not taken back whole kept every count.
  if (header.reset) return true;
  const std::uint32_t whole = std::min(contents_.records, header.entries);
  for (std::uint32_t n = 1; n <= whole; ++n) {
    UndoEntry entry;
    if (ReadUndoEntry(file_, contents_, n, &entry) == EntryCheck::kGood && entry.count == 0 && !entry.carried)
      header_records->push_back(entry.header_record);
  }
  return true;
}

// The list position after the last whole entry's message: the entries are
// in the order of the list, one for each message the run counted, so each
// entry's message is found in the list after the one before; a damaged
// entry's message, which it does not name, stands at least one place on.
// With no whole entry, the run counted from the list's start.
bool UndoJournal::FindTheCut() {
  const std::uint32_t whole = std::min(contents_.records, contents_.header.entries);
  std::size_t next = 0;
  for (std::uint32_t n = 1; n <= whole; ++n) {
    UndoEntry entry;
    if (ReadUndoEntry(file_, contents_, n, &entry) != EntryCheck::kGood) {
      ++next;
      continue;
    }
    while (next < list_.size() && list_[next] != entry.header_record) ++next;
    if (next == list_.size()) return false;
    ++next;
  }
  counted_from_ = static_cast<std::uint32_t>(std::min(next, list_.size()));
  return true;
}

void UndoJournal::NoteCountedPastTheCut(const std::array<std::uint8_t, kTrafficRecordSize>& start) {
  std::array<std::uint8_t, kTrafficRecordSize> now{};
  if (!contents_.cut || counted_after_cut_ || !CountersNow(&now) || now == start || !ListAsItWas()) return;
  counted_after_cut_ = FindTheCut();
}

// A record the file no longer reaches (a packed base) counts as changed since.
RecordsNow UndoJournal::ReadRecordsNow(std::uint64_t text_count, const UndoEntry& entry, TextBlock now[2]) {
  for (int i = 0; i < entry.count; ++i) {
    if (entry.record[i] >= text_count) return RecordsNow::kChangedSince;
    ReadTextBlock(texts_, entry.record[i], now[i]);
  }
  return CompareRecords(entry, now);
}

bool UndoJournal::HoldsWhatItWasMadeFrom() {
  if (contents_.format == kLastReleaseUndoFormat) return false;
  // The counters vouch for the night as a whole: a log whose marks say what
  // TRAFFIC.BBS held after its run, or after its undo, is this base's only
  // where it holds that still (the board's programs never write it). So a
  // base of the same shape, some of whose messages hold the same records,
  // does not take another's log.
  std::array<std::uint8_t, kTrafficRecordSize> counters{};
  const bool has_counters = CountersNow(&counters);
  if (contents_.undo_ended && contents_.has_left_traffic) return has_counters && counters == contents_.left_traffic;
  if (contents_.run_complete && !contents_.undo_began && contents_.has_end_traffic &&
      !(has_counters && counters == contents_.end_traffic))
    return false;
  bool written = false;
  bool contradicted = false;
  if (contents_.header.entries > 0 && dos_.FileExists(files_.texts) && dos_.FileExists(files_.headers)) {
    // Looked at only: the put-back opens them again as it needs them.
    texts_.Name(files_.texts);
    texts_.OpenRead(kTextRecordSize);
    headers_.Name(files_.headers);
    headers_.OpenRead(kHeaderRecordSize);
    const std::uint64_t header_count = headers_.Size() / kHeaderRecordSize;
    const std::uint64_t text_count = texts_.Size() / kTextRecordSize;
    for (std::uint32_t n = 1; n <= contents_.records && n <= contents_.header.entries && !written; ++n) {
      UndoEntry entry;
      if (ReadUndoEntry(file_, contents_, n, &entry) != EntryCheck::kGood || entry.count == 0) continue;
      TextBlock now[2];
      const RecordsNow state =
          StillItsRecords(header_count, entry) ? ReadRecordsNow(text_count, entry, now) : RecordsNow::kChangedSince;
      written = state == RecordsNow::kAsWritten || state == RecordsNow::kHalfWritten;
      contradicted = contradicted || state == RecordsNow::kChangedSince;
    }
    texts_.Close();
    headers_.Close();
  }
  return written || (!contradicted && ListAsItWas());
}

bool UndoJournal::OpenBaseFiles() {
  if (contents_.header.entries == 0) return true;
  const bool texts = dos_.FileExists(files_.texts);
  const bool headers = dos_.FileExists(files_.headers);
  if (!headers) log_.WriteLogLine(Text(" @ MSGHDR.BBS File Missing Or Not In Path"));
  if (!texts) log_.WriteLogLine(Text(" @ MSGTXT.BBS File Missing Or Not In Path"));
  if (!texts || !headers) return false;
  headers_.Name(files_.headers);
  headers_.OpenRead(kHeaderRecordSize);
  texts_.Name(files_.texts);
  texts_.Open(kTextRecordSize);
  return true;
}

MessagesPutBack UndoJournal::PutBackMessages(PutBackWhy why, StepMarkers& markers) {
  MessagesPutBack done;
  const std::uint64_t header_count = headers_.Size() / kHeaderRecordSize;
  const std::uint64_t text_count = texts_.Size() / kTextRecordSize;
  const MessageOutcome put_back = why == PutBackWhy::kInterruptedRun || why == PutBackWhy::kLastReleaseRun
                                      ? MessageOutcome::kInterruptedRewritePutBack
                                      : MessageOutcome::kRewriteUndone;
  // The entries past a cut are not there: their messages are left as they
  // are, counted in one step, however many the header names.
  std::uint32_t n = contents_.header.entries;
  if (n > contents_.records) {
    done.left_alone += n - contents_.records;
    n = contents_.records;
  }
  for (; n >= 1; --n) {
    UndoEntry entry;
    if (ReadUndoEntry(file_, contents_, n, &entry) != EntryCheck::kGood) {
      std::string line;
      log_.WriteLogLine(Line(line, Prefix(), ("Entry " + std::to_string(n) + " Of ZELPOR.UND Damaged, Skipped").c_str()));
      ++done.left_alone;
      continue;
    }
    const auto write_line = [&](MessageOutcome outcome) {
      log_.WriteMessageLine(entry.message_number, entry.board_number, BoardName(config_, entry.board_number), outcome);
    };
    // A message counted without a rewrite has nothing to put back but its count.
    if (entry.count == 0) {
      // One carried on from the night before was not counted by this run.
      if (!entry.carried) Note(done.undone, entry.board_number);
      continue;
    }
    if (!StillItsRecords(header_count, entry)) {
      write_line(MessageOutcome::kNotItsRecordsLeftAlone);
      ++done.left_alone;
      Note(done.kept, entry.board_number);
      continue;
    }
    TextBlock now[2];
    const RecordsNow state = ReadRecordsNow(text_count, entry, now);
    if (state == RecordsNow::kChangedSince) {
      write_line(MessageOutcome::kChangedSinceLeftAlone);
      ++done.left_alone;
      Note(done.kept, entry.board_number);
    } else if (state == RecordsNow::kAsBefore) {
      // Put back by an undo before this one.
      Note(done.undone, entry.board_number);
    } else if ((why == PutBackWhy::kLastReleaseRun || keep_whole_rewrites_) && state == RecordsNow::kAsWritten) {
      // A rewrite of the last release's that was done whole stays, and so
      // does one of a log cut short whose list is gone.
    } else {
      ++done.put_back;
      Note(done.undone, entry.board_number);
      markers.LightMarker(PanelMarker::kProcess);
      const RecordChange changes[2] = {{entry.record[0], &now[0], &entry.before[0]},
                                       {entry.record[1], &now[1], &entry.before[1]}};
      WriteRecordChanges(dos_, texts_, changes, entry.count);
      write_line(put_back);
    }
  }
  texts_.Sync();
  texts_.Close();
  headers_.Close();
  return done;
}

void UndoJournal::MakeTrafficWhole(const std::uint8_t* record, std::uint32_t length, const std::string& tail) {
  MakeTrafficFileWhole(traffic_, files_.traffic_temporary, record, length, tail);
  traffic_.Close();
  dos_.RenameFile(files_.traffic_temporary, files_.traffic);
}

std::string UndoJournal::TailNow() {
  if (!dos_.FileExists(files_.traffic)) return "";
  RecordFile now(dos_);
  now.Name(files_.traffic);
  now.OpenRead(kTrafficRecordSize);
  std::string tail = TrafficTail(now, now.Size());
  now.Close();
  return tail;
}

bool UndoJournal::CountersNow(std::array<std::uint8_t, kTrafficRecordSize>* counters) {
  if (!dos_.FileExists(files_.traffic)) return false;
  RecordFile now(dos_);
  now.Name(files_.traffic);
  now.OpenRead(kTrafficRecordSize);
  const bool whole = now.Size() >= kTrafficRecordSize;
  if (whole) now.ReadBytes(counters->data(), kTrafficRecordSize);
  now.Close();
  return whole;
}

void UndoJournal::PutBackTraffic(const MessagesPutBack& done, const char* prefix) {
  const TrafficBefore& before = contents_.header.traffic;
  std::string line;
  // The counters at the night's start, as the run began counting on them.
  std::array<std::uint8_t, kTrafficRecordSize> start{};
  if (before.length != kNoTrafficFile && !contents_.header.reset)
    std::memcpy(start.data(), before.record.data(), before.length);
  if (done.left_alone > 0 && done.put_back == 0 && done.NothingUndone()) {
    NoteCountedPastTheCut(start);
    // No message of the run is as before: every count of the run stands, and
    // no counter is written that the log does not give.
    log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Left As It Is, Nothing Was Put Back"));
    return;
  }
  if (done.left_alone > 0) {
    // Each message left alone keeps its count: the counters before the run,
    // and what the run counted less what is now as before. Without the
    // counters the run left (it did not complete), each message left alone
    // whose entry could be read is counted once; one whose entry is damaged,
    // or past a cut, names no board it could be counted on.
    std::array<std::uint8_t, kTrafficRecordSize> record{};
    if (before.length != kNoTrafficFile) std::memcpy(record.data(), before.record.data(), before.length);
    // A log cut short since its night (its complete mark lost with the
    // entries past the cut): where the list and its headers are the night's
    // and TRAFFIC.BBS holds other counters than at the night's start, the
    // night's counting reached the disk (its counters are made whole under
    // another name), and the messages past the cut keep their counts.
    std::array<std::uint8_t, kTrafficRecordSize> counters_now{};
    const std::array<std::uint8_t, kTrafficRecordSize>* end =
        contents_.has_end_traffic ? &contents_.end_traffic : nullptr;
    if (end == nullptr && contents_.cut && CountersNow(&counters_now) && counters_now != start && ListAsItWas()) {
      end = &counters_now;
      // The messages it could not rewrite past the cut are counted too: the
      // run after the repair must not count them again.
      NoteCountedPastTheCut(start);
    }
    for (int board = 1; board <= kTrafficBoards; ++board) {
      const std::size_t at = static_cast<std::size_t>(2 * (board - 1));
      const auto b = static_cast<std::size_t>(board);
      std::uint16_t count = LoadU16(&record[at]);
      if (end != nullptr) {
        count = static_cast<std::uint16_t>(count + LoadU16(&(*end)[at]) - LoadU16(&start[at]) - done.undone[b]);
      } else {
        count = static_cast<std::uint16_t>(count + done.kept[b]);
      }
      StoreU16(&record[at], count);
    }
    // What lay past the record stays, or comes back when the run cut it.
    std::string tail = before.tail;
    if (tail.empty()) tail = TailNow();
    MakeTrafficWhole(record.data(), kTrafficRecordSize, tail);
    log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Put Back, Less What Was Left Alone"));
    return;
  }
  if (before.length == kNoTrafficFile) {
    dos_.RemoveFile(files_.traffic);
    log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Removed, As Before The Run"));
    return;
  }
  if (before.length == kTrafficRecordSize && before.tail.empty() && dos_.FileExists(files_.traffic)) {
    // A whole record goes over the first 400 bytes, and what follows them stays.
    traffic_.Name(files_.traffic);
    traffic_.Open(kTrafficRecordSize);
    traffic_.WriteBytes(before.record.data(), before.length);
    traffic_.Sync();
    traffic_.Close();
  } else {
    // A shorter record was a damaged file, put back as it was; a missing
    // file, or one whose tail the run cut, is made whole under another name
    // first.
    MakeTrafficWhole(before.record.data(), before.length, before.tail);
  }
  log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Put Back"));
}

bool UndoJournal::TakeBackCounts(const MessagesPutBack& done, const char* prefix) {
  // Only a run that completed has all its counts on the disk; a log cut
  // short since its night is taken as of one that did. An undo begun by a
  // release that kept no counters in its mark is finished as that release
  // began it.
  if (!(contents_.run_complete || contents_.header.made_whole) || !contents_.has_undo_traffic) return false;
  const std::array<std::uint8_t, kTrafficRecordSize>& found = contents_.undo_traffic;
  // Every message taken back and the counters as the run left them: the
  // night's start record comes back whole.
  if (done.left_alone == 0 && contents_.has_end_traffic && found == contents_.end_traffic) return false;
  std::string line;
  if (contents_.header.reset) {
    log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Left As It Is, Its RESET Cannot Be Taken Back"));
    return true;
  }
  if (done.NothingUndone()) {
    log_.WriteLogLine(Line(line, prefix, "TRAFFIC.BBS Left As It Is, Nothing Was Put Back"));
    return true;
  }
  std::array<std::uint8_t, kTrafficRecordSize> record = found;
  for (int board = 1; board <= kTrafficBoards; ++board) {
    const std::size_t at = static_cast<std::size_t>(2 * (board - 1));
    const std::uint16_t count = LoadU16(&record[at]);
    const std::uint16_t taken = done.undone[static_cast<std::size_t>(board)];
    StoreU16(&record[at], static_cast<std::uint16_t>(count > taken ? count - taken : 0));
  }
  MakeTrafficWhole(record.data(), kTrafficRecordSize, TailNow());
  log_.WriteLogLine(Line(line, prefix, done.left_alone > 0 ? "TRAFFIC.BBS Put Back, Less What Was Left Alone"
                                                       : "TRAFFIC.BBS Less What Was Taken Back"));
  return true;
}

void UndoJournal::MakeCutLogWhole(const std::array<std::uint8_t, kTrafficRecordSize>* counters) {
  UndoHeader header = contents_.header;
  // The entries it holds whole, from the first on.
  std::uint32_t held = 0;
  std::uint64_t bytes = 0;
  if (contents_.format == kUndoFormat) {
    for (std::size_t i = 0; i < contents_.heads.size() && i < header.entries; ++i) {
      if (contents_.heads[i].size == 0) continue;
      held = static_cast<std::uint32_t>(i + 1);
      bytes = std::uint64_t{contents_.heads[i].at} + contents_.heads[i].size;
    }
  } else {
    held = std::min(contents_.records, header.entries);
    bytes = std::uint64_t{held} * kUndoRecordSize;
  }
  if (!header.made_whole) {
    header.made_whole = true;
    header.made_entries = header.entries;
  }
  header.entries = held;
  header.entries_bytes = contents_.format == kUndoFormat ? static_cast<std::uint32_t>(bytes) : 0;
  header.traffic.tail.clear();
  header.tail_length = 0;
  RecordFile whole(dos_);
  whole.Name(files_.undo_temporary);
  whole.CreateNewOverLeftover(kUndoRecordSize);
  UndoRecord record;
  EncodeUndoHeader(header, record);
  whole.Write(record.data());
  std::vector<std::uint8_t> chunk;
  for (std::uint64_t at = 0; at < bytes;) {
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, bytes - at)));
    file_.SeekByte(kUndoRecordSize + at);
    file_.ReadBytes(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    whole.SeekByte(kUndoRecordSize + at);
    whole.WriteBytes(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    at += chunk.size();
  }
  EncodeUndoMark(header, held + 1, UndoMark::kUndoBegan, record, counters);
  whole.SeekByte(UndoRecordOffset(header, held + 1));
  whole.Write(record.data());
  whole.Sync();
  whole.Close();
  file_.Close();
  dos_.RenameFile(files_.undo_temporary, files_.undo);
  dos_.SyncDirectoryOf(files_.undo);
  file_.Name(files_.undo);
  file_.OpenReadOwnLinks(kUndoRecordSize);
  contents_ = ReadUndoLog(file_);
}

void UndoJournal::PutBack(PutBackWhy why, StepMarkers& markers) {
  const bool repair = why == PutBackWhy::kInterruptedRun || why == PutBackWhy::kLastReleaseRun;
  const char* prefix = PutBackPrefix(why);
  const bool last_release = contents_.format == kLastReleaseUndoFormat;
  if (why == PutBackWhy::kLastReleaseRun) {
    // Only a message left half written is put back; the counters and the
    // undo log stay as they are, and --undo can still undo that run.
    if (OpenBaseFiles() && contents_.header.entries > 0) done_ = PutBackMessages(why, markers);
    file_.Close();
    return;
  }
  // The last release's format has no place for marks: putting back is
  // done again as often as it is asked for, with the same result.
  if (why == PutBackWhy::kUndo && !contents_.undo_began && !last_release) {
    // The mark holds the counters as the undo found them, so that an undo
    // done again takes back from the same counters.
    std::array<std::uint8_t, kTrafficRecordSize> counters{};
    const bool has_counters = CountersNow(&counters);
    if (contents_.cut) {
      MakeCutLogWhole(has_counters ? &counters : nullptr);
    } else {
      file_.Open(kUndoRecordSize);
      AppendUndoMark(file_, contents_, UndoMark::kUndoBegan, has_counters ? &counters : nullptr);
    }
    contents_.has_undo_traffic = has_counters;
    contents_.undo_traffic = counters;
  }
  // A log cut short says nothing of whether its night completed. With the
  // night's list still there, the night is put back and the run does it
  // again; with the list gone (exported, and removed by the packer), or
  // another list in its place, nothing would do it again: the rewrites it
  // made whole stay, as counted, and only a message it left half written is
  // put back, which it had not counted yet.
  keep_whole_rewrites_ = why == PutBackWhy::kInterruptedRun && contents_.cut && !ListAsItWas();
  if (!OpenBaseFiles()) {
    file_.Close();
    return;
  }
  if (contents_.header.entries > 0) done_ = PutBackMessages(why, markers);
  if (keep_whole_rewrites_) {
    std::string line;
    log_.WriteLogLine(Line(line, prefix, "Its List Is Gone: Whole Rewrites Kept, TRAFFIC.BBS Left As It Is"));
    file_.Close();
    dos_.RemoveFile(files_.undo);
    dos_.SyncDirectoryOf(files_.undo);
    log_.WriteLogLine(Line(line, prefix, "Half-Written Messages Put Back, ZELPOR.UND Removed"));
    return;
  }
  // A log made whole after a cut: the messages of the entries it lost are
  // left as they are.
  if (contents_.header.made_whole) done_.left_alone += contents_.header.made_entries - contents_.header.entries;
  if (repair || !TakeBackCounts(done_, prefix)) PutBackTraffic(done_, prefix);
  std::string line;
  if (why != PutBackWhy::kInterruptedRun && done_.left_alone > 0) {
    // What could not be put back stays in the undo log, marked only once
    // the counters' new name is on the disk.
    dos_.SyncDirectoryOf(files_.undo);
    if (!last_release) {
      // For writing, also after an undo that began in an earlier run and
      // was opened for reading only; with the counters it left.
      std::array<std::uint8_t, kTrafficRecordSize> counters{};
      const bool has_counters = CountersNow(&counters);
      file_.Open(kUndoRecordSize);
      AppendUndoMark(file_, contents_, UndoMark::kUndoEnded, has_counters ? &counters : nullptr);
    }
    file_.Close();
    log_.WriteLogLine(Line(line, prefix, ("ZELPOR.UND Kept: " + std::to_string(done_.left_alone) +
                                          (done_.left_alone == 1 ? " Message" : " Messages") + " Left As It Was")
                                             .c_str()));
    if (why == PutBackWhy::kInterruptedUndo) log_.WriteLogLine(Text(" * UNDO: Interrupted Undo Finished"));
    return;
  }
  file_.Close();
  dos_.RemoveFile(files_.undo);
  dos_.SyncDirectoryOf(files_.undo);
  if (why == PutBackWhy::kInterruptedRun) {
    log_.WriteLogLine(Line(line, prefix, "Interrupted Run Put Back, ZELPOR.UND Removed"));
    return;
  }
  log_.WriteLogLine(Text(" * UNDO: ZELPOR.UND Removed"));
  if (why == PutBackWhy::kInterruptedUndo) log_.WriteLogLine(Text(" * UNDO: Interrupted Undo Finished"));
}

void UndoJournal::Close() {
  if (file_.IsOpen()) file_.Close();
}

}  // namespace zelpor
