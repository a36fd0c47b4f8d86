// Putting back what a run rewrote, from its undo log ZELPOR.UND: the whole
// run on --undo, or at the start of a run the one message that a stopped or
// killed run left half written.
#pragma once

#include "run/run_context.h"
#include "support/step_markers.h"

namespace zelpor {

// With the message base open and before the message loop: when the last
// entry of the undo log describes a message that is now half rewritten, its
// old records go back and the log says so.
void RepairInterruptedRewrite(RunContext& run, StepMarkers& markers);

// --undo, with the log open: last message first, every message whose records
// still hold what the run wrote (or that it left half written) gets its old
// records back; a message changed since is left alone and listed. TRAFFIC.BBS
// goes back to its record before the run, and the undo log is removed.
void UndoLastRun(RunContext& run, StepMarkers& markers);

}  // namespace zelpor
