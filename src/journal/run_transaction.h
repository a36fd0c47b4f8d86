// One run's change to the base, made safe by the undo log, in its steps:
// begun with what the undo log will say of the run (a TRAFFIC.BBS the run
// makes is made whole under its temporary name), planned (each rewrite an
// entry of the undo log), committed (the undo log on the disk under its own
// name, when the plan changes the base), applied (the records and the
// counters written, in the plan's order), and completed (all of it synced,
// and the undo log marked so). Each step follows the one before it; only a
// committed undo log lets the base be written, and only with what it holds.
// A step out of its order is a fault of the program and throws a
// logic_error. Whatever the run leaves unfinished leaves nothing under the
// temporary names.
#pragma once

#include <cstdint>

#include "bookkeeping/traffic_table.h"
#include "journal/known_rewrites.h"
#include "journal/undo_log_writer.h"

namespace zelpor {

class RunTransaction {
 public:
  // texts is MSGTXT.BBS, opened by the time the plan is written.
  RunTransaction(DosFiles& dos, RecordFile& texts, TrafficCounters& traffic, KnownRewrites& known)
      : undo_(dos), plan_(undo_), texts_file_(texts), texts_(dos, texts), traffic_(traffic), known_(known) {}
  ~RunTransaction();
  RunTransaction(const RunTransaction&) = delete;
  RunTransaction& operator=(const RunTransaction&) = delete;

  // Over a host that keeps every write in memory (the preview), the entries
  // are kept in memory too, only the records the run would change.
  void KeepEntriesInMemory() { undo_.KeepEntriesInMemory(); }

  // The undo log is made under files.undo_temporary, then named files.undo.
  void Begin(const BaseFiles& files, const UndoHeader& header);
  // Where the plan puts its rewrites, from Begin to Commit.
  UndoPlan& plan();
  // The undo log made safe when the plan changes the base (a rewrite or a
  // count, a TRAFFIC.BBS made or zeroed); a run that changes nothing leaves
  // the last undo log as it is.
  void Commit();
  // From here to Complete the plan is written: TRAFFIC.BBS made or zeroed,
  // then each message's rewrite and count.
  void Apply();
  // The rewrite of entry n written into MSGTXT.BBS; answers it, old and new
  // text.
  const UndoEntry& WriteRewrite(std::uint32_t n);
  // One more message of the board.
  void Count(int board);
  // MSGTXT.BBS as the run has written it so far.
  MessageTexts& texts() { return texts_; }
  // Every change on the disk: the undo log says so, with the counters as the
  // run left them.
  void Complete();

 private:
  enum class Step { kNone, kBegun, kCommitted, kApplied, kCompleted };
  void Advance(Step from, Step to);
  void Expect(Step step, const char* what) const;

  UndoLogWriter undo_;
  UndoPlan plan_;
  RecordFile& texts_file_;
  TextRecordFile texts_;
  TrafficCounters& traffic_;
  KnownRewrites& known_;
  Step step_ = Step::kNone;
  bool journaled_ = false;
  bool wrote_texts_ = false;
};

}  // namespace zelpor
