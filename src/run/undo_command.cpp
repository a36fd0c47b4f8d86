#include "run/undo_command.h"

#include "journal/undo_journal.h"

#include <string>

namespace zelpor {
namespace {

// The board names for the lines of the messages put back.
void LoadBoardNames(RunContext& run) {
  if (!run.dos.FileExists(run.config_path)) return;
  // A CONFIG.BBS too short for its record (the cause of a run's stop) gives
  // no names: what is put back does not depend on them.
  RecordFile config(run.dos);
  ReadBbsConfig(config, run.config_path, run.config, ConfigRead::kWholeOrNothing);
  config.Close();
}

// What a run killed before its undo log took its name left under the names
// it writes whole files under: no file of the base yet, so it goes.
void ClearLeftovers(RunContext& run) {
  for (Text temporary : {Text(run.undo_temporary_path), Text(run.traffic_temporary_path)}) run.dos.RemoveFile(temporary);
}

}  // namespace

void RepairLastRun(RunContext& run, StepMarkers& markers) {
  ClearLeftovers(run);
  UndoJournal journal(JournalCaller::kRun, run.dos, run.log, run.config, run.undo_files());
  switch (journal.Open()) {
    case UndoLogState::kInterruptedRun: {
      LoadBoardNames(run);
      journal.PutBack(PutBackWhy::kInterruptedRun, markers);
      std::uint32_t list_index = 0;
      std::uint32_t list_crc = 0;
      if (journal.CountedAfterTheCut(&list_index, &list_crc)) run.known.NoteCountedFrom(list_index, list_crc);
      break;
    }
    case UndoLogState::kInterruptedUndo:
      LoadBoardNames(run);
      journal.PutBack(PutBackWhy::kInterruptedUndo, markers);
      break;
    case UndoLogState::kLastRelease:
      LoadBoardNames(run);
      journal.PutBack(PutBackWhy::kLastReleaseRun, markers);
      break;
    case UndoLogState::kComplete:
      journal.Close();
      run.known.Load(run.undo_path, journal.contents());
      break;
    case UndoLogState::kUndoEnded: {
      std::vector<std::uint16_t> taken_back;
      if (journal.CountsTakenBack(&taken_back)) run.known.NoteKeptLog(journal.contents().header.list_crc, taken_back);
      journal.Close();
      break;
    }
    case UndoLogState::kMissing:
    case UndoLogState::kUnreadable:
    case UndoLogState::kRefused: journal.Close(); break;
  }
}

void UndoLastRun(RunContext& run, StepMarkers& markers) {
  ClearLeftovers(run);
  run.config_found = run.dos.FileExists(run.config_path);
  run.text_found = run.dos.FileExists(run.text_path);
  LoadBoardNames(run);
  UndoJournal journal(JournalCaller::kUndo, run.dos, run.log, run.config, run.undo_files());
  const UndoLogState state = journal.Open();
  if (state == UndoLogState::kMissing) {
    run.log.WriteLogLine(Text(" @ ZELPOR.UND File Missing, Nothing To Undo"));
    return;
  }
  run.undo_log_found = true;
  if (state == UndoLogState::kRefused || state == UndoLogState::kUnreadable) {
    journal.Close();
    run.undo_status = dos_error::kUnreadableUndoLog;
    return;
  }
  if (state == UndoLogState::kUndoEnded) {
    // Undone before, as far as it could be.
    journal.Close();
    run.log.WriteLogLine(Text(" * UNDO: ZELPOR.UND Was Undone Before, Nothing More To Undo"));
    WriteStandardError(run.dos.host(), "zelpor: ZELPOR.UND was undone before, and what it left as it was is still so; "
                                       "nothing more to undo\n");
    run.undo_status = dos_error::kUndoLeftSomething;
    return;
  }
  markers.LightMarker(PanelMarker::kProcess);
  const std::uint32_t entries = journal.contents().header.entries;
  const LocalTime begin = journal.contents().header.begin;
  journal.PutBack(state == UndoLogState::kInterruptedUndo ? PutBackWhy::kInterruptedUndo : PutBackWhy::kUndo, markers);
  run.entry_count = static_cast<std::uint16_t>(entries > 0xFFFF ? 0xFFFF : entries);
  const auto count = [](std::uint32_t n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); };
  if (journal.left_alone() > 0) run.undo_status = dos_error::kUndoLeftSomething;
  run.undo_summary = "Undone: the run that began " + DateText(begin).ToString() + " @ " + TimeText(begin).ToString() +
                     "; " + count(journal.put_back()) + " put back, " + std::to_string(journal.left_alone()) +
                     " left alone\n";
}

}  // namespace zelpor
