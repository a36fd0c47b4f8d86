#include "journal/run_transaction.h"

#include <stdexcept>
#include <string>

namespace zelpor {

RunTransaction::~RunTransaction() {
  // This also runs after Complete; the traffic half removes its temporary file only while made_new
  // is still set.
  undo_.Abandon();
  AbandonTrafficChanges(traffic_);
}

void RunTransaction::Expect(Step step, const char* what) const {
  if (step_ != step) throw std::logic_error(std::string("the run's transaction: ") + what + " out of its step");
}

void RunTransaction::Advance(Step from, Step to) {
  Expect(from, "a step");
  step_ = to;
}

void RunTransaction::Begin(const BaseFiles& files, const UndoHeader& header) {
  Advance(Step::kNone, Step::kBegun);
  undo_.Prepare(files.undo_temporary, files.undo, header);
  // A night that makes TRAFFIC.BBS syncs its new file now, and is journaled
  // in any case: the undo log's file is made first, so that the one commit
  // of the file system's journal that sync forces holds both new names, and
  // the undo log's own sync holds only its bytes.
  if (traffic_.missing) undo_.Start();
  MakeTrafficFile(traffic_);
}

UndoPlan& RunTransaction::plan() {
  Expect(Step::kBegun, "the plan");
  return plan_;
}

void RunTransaction::Commit() {
  Advance(Step::kBegun, Step::kCommitted);
  // What the last run wrote is no longer looked up.
  known_.Close();
  // Every message the plan counts has an entry, rewritten or not.
  journaled_ = undo_.entries() > 0 || traffic_.ChangesPending();
  if (!journaled_) return;
  undo_.Start();
  undo_.Commit();
}

void RunTransaction::Apply() {
  Advance(Step::kCommitted, Step::kApplied);
  if (journaled_) TakeTrafficChanges(traffic_);
}

const UndoEntry& RunTransaction::WriteRewrite(std::uint32_t n) {
  Expect(Step::kApplied, "a rewrite");
  if (!journaled_ || n == 0 || n > undo_.entries()) throw std::logic_error("a rewrite the undo log does not hold");
  const UndoEntry& entry = undo_.EntryToWrite(n, texts_);
  const RecordChange changes[2] = {{entry.record[0], &entry.before[0], &entry.after[0]},
                                   {entry.record[1], &entry.before[1], &entry.after[1]}};
  texts_.WriteChanges(changes, entry.count);
  wrote_texts_ = true;
  return entry;
}

void RunTransaction::Count(int board) {
  Expect(Step::kApplied, "a count");
  if (!journaled_) throw std::logic_error("a count the undo log does not hold");
  CountMessage(traffic_, board);
}

void RunTransaction::Complete() {
  Advance(Step::kApplied, Step::kCompleted);
  if (journaled_) {
    if (wrote_texts_) texts_file_.Sync();
    SyncTrafficTable(traffic_);
    undo_.MarkRunComplete(traffic_.record);
  }
  undo_.Close();
}

}  // namespace zelpor
