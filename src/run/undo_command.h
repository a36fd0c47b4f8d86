// The undo log at the two places a run meets it: --undo, and the start of
// every other run that works on the base.
#pragma once

#include "run/run_context.h"
#include "screen/step_markers.h"

namespace zelpor {

// Before anything of the base changes: a run that did not complete is put
// back whole, and an undo that was interrupted is finished; the messages the
// last complete run wrote are kept in known. config gets the board names
// for the lines of what is put back.
void RepairLastRun(DosFiles& dos, const BaseFiles& files, RunLog& log, BbsConfig& config, KnownRewrites& known,
                   StepMarkers& markers);

// --undo, with the log open: an interrupted undo is finished; otherwise every
// change of the last run is put back. Of the base it notes what it found,
// the board names and the entries of the run it undid, for the end line.
UndoOutcome UndoLastRun(DosFiles& dos, const BaseFiles& files, RunLog& log, OpenedBase& base, StepMarkers& markers);

}  // namespace zelpor
