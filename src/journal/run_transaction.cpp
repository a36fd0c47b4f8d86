/*
 * Carries one run's change through a fixed chain of steps held in step_: each call moves it on
 * from the single step it accepts, then works on the shared undo log and counters.
 */
#include "journal/run_transaction.h"

namespace zelpor {

RunTransaction::~RunTransaction() {
  // This also runs after Complete; the traffic half removes its temporary file only while made_new
  // is still set.
  undo_.Abandon();
  AbandonTrafficChanges(traffic_);
}

void RunTransaction::Advance(Step from, Step to) {
  if (step_ != from) throw std::logic_error("a step of the run's transaction out of its order");
  // The step moves before the work, so a call that throws midway cannot be repeated.
  step_ = to;
}

void RunTransaction::Begin(Text temporary_name, Text name, const UndoHeader& header) {
  Advance(Step::kNone, Step::kBegun);
  undo_.Prepare(temporary_name, name, header);
}

UndoLogWriter& RunTransaction::plan() {
  if (step_ != Step::kBegun) throw std::logic_error("the run's plan outside its transaction");
  return undo_;
}

void RunTransaction::Commit(bool changes_base) {
  Advance(Step::kBegun, Step::kCommitted);
  // What the last run wrote is no longer looked up.
  known_.Close();
  journaled_ = changes_base;
  if (!journaled_) return;
  undo_.Start();
  undo_.Commit();
}

void RunTransaction::Apply(const std::function<void()>& write) {
  Advance(Step::kCommitted, Step::kApplied);
  write();
}

void RunTransaction::Complete() {
  Advance(Step::kApplied, Step::kCompleted);
  if (journaled_) undo_.MarkRunComplete(traffic_.record);
  undo_.Close();
}

}  // namespace zelpor
