// ZELPOR.UND as the run meets it: checked before it is believed, and put
// back when it says so. Three callers put a run's changes back with it:
// --undo; the start of a run after one that was stopped, killed or cut off
// by a power failure before it had written all its changes (its undo log has
// no mark that the run completed); and the start of a run, or --undo, after
// an undo that was itself interrupted (its undo log says the undo began).
// Putting back is the same each time, so each of them can be interrupted and
// simply done again.
#pragma once

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bookkeeping/run_log.h"
#include "journal/undo_log.h"
#include "msgbase/base_files.h"
#include "msgbase/bbs_config.h"
#include "screen/step_markers.h"

namespace zelpor {

// The base an undo log of these files belongs to, as it is now.
BaseIdentity IdentifyBase(DosFiles& dos, const BaseFiles& files);

enum class UndoLogState {
  kMissing,
  kUnreadable,       // no undo log, an unknown format, or a damaged header: logged, left alone
  kRefused,          // another base's: logged, left alone
  kComplete,         // the last run's changes, all on the disk
  kInterruptedRun,   // a run that did not complete
  kInterruptedUndo,  // an undo that began
  kUndoEnded,        // an undo that ended and left some message as it was
  kLastRelease,      // the last release's (format 1): it does not say whether its run completed
};

// Who opens ZELPOR.UND: a run, at its start, before it changes anything
// (its lines begin " * REPAIR: ", and a log it cannot read stops it), or
// --undo (" * UNDO: ").
enum class JournalCaller { kRun, kUndo };

// kLastReleaseRun: a run's repair after the last release, which puts back
// only a message that release left half written, as that release did.
enum class PutBackWhy { kUndo, kInterruptedRun, kInterruptedUndo, kLastReleaseRun };

// What the put-back of the messages did, for the counters' put-back.
struct MessagesPutBack {
  std::uint32_t put_back = 0;
  std::uint32_t left_alone = 0;
  // Per board, the messages of the run that are now as before the run: put
  // back, or counted without a rewrite.
  std::array<std::uint16_t, kTrafficBoards + 1> undone{};
  // Per board, the messages left alone whose entry could be read.
  std::array<std::uint16_t, kTrafficBoards + 1> kept{};
  bool NothingUndone() const;
};

class UndoJournal {
 public:
  UndoJournal(JournalCaller caller, DosFiles& dos, RunLog& log, const BbsConfig& config, const BaseFiles& files)
      : caller_(caller), dos_(dos), log_(log), config_(config), files_(files), file_(dos), texts_(dos),
        headers_(dos), traffic_(dos) {}

  // Opens ZELPOR.UND, when there is one, and checks it. A refusal is logged
  // and said on standard error; a run that meets an undo log it cannot read
  // stops there, before it changes anything, since that log may be the only
  // way back for an interrupted run.
  UndoLogState Open();
  const UndoLogContents& contents() const { return contents_; }
  RecordFile& file() { return file_; }

  // Puts back every message whose records still hold what the run wrote, or
  // that it left half written, last message first; logs and leaves alone
  // every message changed since; puts TRAFFIC.BBS back as it was before the
  // run, but for the count of each message left alone; syncs; and removes
  // ZELPOR.UND. An undo says it began in the undo log first, so that an
  // interrupted one is finished before anything else; an undo that left a
  // message alone keeps the undo log, with a mark that it ended, so that
  // nothing in it is lost and a second undo changes nothing more.
  void PutBack(PutBackWhy why, StepMarkers& markers);
  void Close();
  // After the repair of a log cut short since its night, whose counts of
  // the messages past the cut were kept: the messages of the same list
  // (*list_crc) after *list_index were counted by that night.
  bool CountedAfterTheCut(std::uint32_t* list_index, std::uint32_t* list_crc) const;
  // Of a log an undo kept, whose counts it took back from the counters it
  // found: the header records of the messages counted without a rewrite
  // whose counts it took back. Every other message of the run's list that
  // cannot be rewritten kept its count (its entry damaged or lost). False
  // where the undo did not take counts back so.
  bool CountsTakenBack(std::vector<std::uint16_t>* header_records);
  // What PutBack did to the messages.
  std::uint32_t put_back() const { return done_.put_back; }
  std::uint32_t left_alone() const { return done_.left_alone; }

 private:
  bool OpenBaseFiles();
  // Whether the base beside the log is the one it was made from, by what
  // the two hold: a record that holds what the run wrote, or the run's list
  // and its headers as they were with no record that contradicts them.
  bool HoldsWhatItWasMadeFrom();
  // The run's list and its headers are as the log says they were; the list
  // is kept in list_. Read once: the run holds the base.
  bool ListAsItWas();
  bool ReadListAsItWas();
  std::optional<bool> list_as_it_was_;
  bool FindTheCut();
  // For a log cut short: where the night's counters are on the disk (they
  // are not what they were at its start) and the list is the night's, the
  // messages past the cut were counted, and the run after this repair must
  // not count them again.
  void NoteCountedPastTheCut(const std::array<std::uint8_t, kTrafficRecordSize>& start);
  // A log cut short, made whole again of the entries it holds, with the mark
  // that an undo began, under its temporary name first: so that the marks
  // of the undo have their place right after what it holds.
  void MakeCutLogWhole(const std::array<std::uint8_t, kTrafficRecordSize>* counters);
  std::vector<std::uint16_t> list_;
  bool counted_after_cut_ = false;
  std::uint32_t counted_from_ = 0;
  MessagesPutBack PutBackMessages(PutBackWhy why, StepMarkers& markers);
  // What the entry's records hold now in MSGTXT.BBS (of text_count records).
  RecordsNow ReadRecordsNow(std::uint64_t text_count, const UndoEntry& entry, TextBlock now[2]);
  void PutBackTraffic(const MessagesPutBack& done, const char* prefix);
  // After an undo of a run that completed: the counters as they were when
  // the undo began, less one on the board of each message taken back.
  // False when the undo does not know them, and the counters are put back
  // as for a run that did not complete.
  bool TakeBackCounts(const MessagesPutBack& done, const char* prefix);
  // The first record of TRAFFIC.BBS as it is now; false when it is shorter
  // or not there.
  bool CountersNow(std::array<std::uint8_t, kTrafficRecordSize>* counters);
  // What lies in TRAFFIC.BBS past its record now; empty when it is not there.
  std::string TailNow();
  // TRAFFIC.BBS made whole under its temporary name, synced, then named:
  // the record (length bytes of it), then what lies past it.
  void MakeTrafficWhole(const std::uint8_t* record, std::uint32_t length, const std::string& tail);
  // ZELPOR.UND as a line on standard error names it, with where it is.
  std::string Named();
  // Says why the undo log is not used: it cannot be read (a run stops for
  // that, and the stop says so), or it is another base's.
  enum class Refusal { kUnreadable, kAnotherBase };
  void Refuse(Refusal refusal, const char* what, const char* reason);
  // The words the caller's lines begin with.
  const char* Prefix() const { return caller_ == JournalCaller::kRun ? " * REPAIR: " : " * UNDO: "; }

  JournalCaller caller_;

  DosFiles& dos_;
  RunLog& log_;
  const BbsConfig& config_;
  const BaseFiles& files_;
  RecordFile file_;
  RecordFile texts_;
  RecordFile headers_;
  RecordFile traffic_;
  UndoLogContents contents_;
  // For the last release's entries, which name no header record: the header
  // records of the messages, by the first of their last two records and by
  // their last.
  std::unordered_multimap<std::uint16_t, std::uint16_t> headers_by_record_;
  bool StillItsRecords(std::uint64_t header_count, const UndoEntry& entry);
  // The repair of a log cut short beside another list: a whole rewrite stays.
  bool keep_whole_rewrites_ = false;
  MessagesPutBack done_;
};

}  // namespace zelpor
