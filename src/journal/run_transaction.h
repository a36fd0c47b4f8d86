// One run's change to the base, made safe by the undo log, in its steps:
// begun with what the undo log will say of the run, planned (each rewrite an
// entry of the undo log), committed (the undo log on the disk under its own
// name), applied (the records and the counters written), and completed (the
// undo log marked so). Each step follows the one before it, and only a
// committed undo log lets the base be written; a step out of its order is a
// fault of the program and throws. Whatever the run leaves unfinished leaves
// nothing under the temporary names.
#pragma once

#include <functional>
#include <stdexcept>

#include "journal/known_rewrites.h"
#include "journal/traffic_table.h"
#include "journal/undo_log_writer.h"

namespace zelpor {

class RunTransaction {
 public:
  RunTransaction(UndoLogWriter& undo, TrafficCounters& traffic, KnownRewrites& known)
      : undo_(undo), traffic_(traffic), known_(known) {}
  ~RunTransaction();
  RunTransaction(const RunTransaction&) = delete;
  RunTransaction& operator=(const RunTransaction&) = delete;

  void Begin(Text temporary_name, Text name, const UndoHeader& header);
  // Where the plan puts its rewrites, from Begin to Commit.
  UndoLogWriter& plan();
  // The undo log made safe, when the plan changes the base (a rewrite, a
  // TRAFFIC.BBS made or zeroed); a run that changes nothing leaves the last
  // undo log as it is.
  void Commit(bool changes_base);
  // The base written, as planned.
  void Apply(const std::function<void()>& write);
  // Every change on the disk: the undo log says so, with the counters as the
  // run left them.
  void Complete();

 private:
  enum class Step { kNone, kBegun, kCommitted, kApplied, kCompleted };
  void Advance(Step from, Step to);

  UndoLogWriter& undo_;
  TrafficCounters& traffic_;
  KnownRewrites& known_;
  Step step_ = Step::kNone;
  bool journaled_ = false;
};

}  // namespace zelpor
