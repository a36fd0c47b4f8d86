/*
 * Opens the undo log and acts on the state that Open answers, once for the start of an ordinary
 * run and once for the undo command. Both paths clear leftover temporaries first, then open a
 * journal on the same files. Wherever messages are put back, the board names are loaded before
 * PutBack, because its lines use them. The ordinary run goes on whatever it finds, while the undo
 * command turns the state into an outcome with a status and a summary.
 */
#include "run/undo_command.h"

#include "journal/undo_journal.h"

#include <string>

namespace zelpor {
namespace {

// The board names for the lines of the messages put back.
void LoadBoardNames(DosFiles& dos, const BaseFiles& files, BbsConfig& config) {
  // Without the file, config stays as the caller passed it, and the undo still goes ahead.
  if (!dos.FileExists(files.config)) return;
  // A CONFIG.BBS too short for its record (the cause of a run's stop) gives
  // no names: what is put back does not depend on them.
  RecordFile file(dos);
  ReadBbsConfig(file, files.config, config, ConfigRead::kWholeOrNothing);
  file.Close();
}

// What a run killed before its undo log took its name left under the names
// it writes whole files under: no file of the base yet, so it goes.
void ClearLeftovers(DosFiles& dos, const BaseFiles& files) {
  for (Text temporary : {Text(files.undo_temporary), Text(files.traffic_temporary)}) dos.RemoveFile(temporary);
}

}  // namespace

void RepairLastRun(DosFiles& dos, const BaseFiles& files, RunLog& log, BbsConfig& config, KnownRewrites& known,
                   StepMarkers& markers) {
  ClearLeftovers(dos, files);
  UndoJournal journal(JournalCaller::kRun, dos, log, config, files);
  switch (journal.Open()) {
    case UndoLogState::kInterruptedRun: {
      LoadBoardNames(dos, files, config);
      journal.PutBack(PutBackWhy::kInterruptedRun, markers);
      std::uint32_t list_index = 0;
      std::uint32_t list_crc = 0;
      // The index and CRC reach known only when CountedAfterTheCut answers true; otherwise the two
      // zeros are dropped.
      if (journal.CountedAfterTheCut(&list_index, &list_crc)) known.NoteCountedFrom(list_index, list_crc);
      break;
    }
    case UndoLogState::kInterruptedUndo:
      LoadBoardNames(dos, files, config);
      journal.PutBack(PutBackWhy::kInterruptedUndo, markers);
      break;
    case UndoLogState::kLastRelease:
      LoadBoardNames(dos, files, config);
      journal.PutBack(PutBackWhy::kLastReleaseRun, markers);
      break;
    case UndoLogState::kComplete:
      journal.Close();
      // The contents are read after Close here, so they have to outlive the open log.
      known.Load(files, journal.contents());
      break;
    case UndoLogState::kUndoEnded: {
      std::vector<std::uint16_t> taken_back;
      if (journal.CountsTakenBack(&taken_back)) known.NoteKeptLog(journal.contents().header.list_crc, taken_back);
      journal.Close();
      break;
    }
    case UndoLogState::kMissing:
    case UndoLogState::kUnreadable:
    // A log in one of these three states does not stop the run here: nothing is put back and known
    // learns nothing from it.
    case UndoLogState::kRefused: journal.Close(); break;
  }
}

UndoOutcome UndoLastRun(DosFiles& dos, const BaseFiles& files, RunLog& log, OpenedBase& base, StepMarkers& markers) {
  UndoOutcome outcome;
  ClearLeftovers(dos, files);
  // Noted before the log is opened, so that the early returns below carry these two findings as
  // well.
  base.found.config = dos.FileExists(files.config);
  base.found.texts = dos.FileExists(files.texts);
  LoadBoardNames(dos, files, base.config);
  UndoJournal journal(JournalCaller::kUndo, dos, log, base.config, files);
  const UndoLogState state = journal.Open();
  if (state == UndoLogState::kMissing) {
    // The outcome goes back with log_found and status at their defaults, which is how the caller
    // can tell this from a log that was there but could not be used.
    log.WriteLogLine(Text(" @ ZELPOR.UND File Missing, Nothing To Undo"));
    return outcome;
  }
  outcome.log_found = true;
  if (state == UndoLogState::kRefused || state == UndoLogState::kUnreadable) {
    journal.Close();
    outcome.status = dos_error::kUnreadableUndoLog;
    return outcome;
  }
  if (state == UndoLogState::kUndoEnded) {
    // Undone before, as far as it could be.
    journal.Close();
    log.WriteLogLine(Text(" * UNDO: ZELPOR.UND Was Undone Before, Nothing More To Undo"));
    WriteStandardError(dos.host(), "zelpor: ZELPOR.UND was undone before, and what it left as it was is still so; "
                                   "nothing more to undo\n");
    outcome.status = dos_error::kUndoLeftSomething;
    return outcome;
  }
  markers.LightMarker(PanelMarker::kProcess);
  // Copied before PutBack runs, so the entry count and the summary do not depend on what it leaves
  // of the header.
  const std::uint32_t entries = journal.contents().header.entries;
  const LocalTime begin = journal.contents().header.begin;
  // An interrupted run, the last release's log and a complete run are all put back as a plain
  // undo; only a half-done undo keeps its own reason.
  journal.PutBack(state == UndoLogState::kInterruptedUndo ? PutBackWhy::kInterruptedUndo : PutBackWhy::kUndo, markers);
  // The count field has 16 bits: 70000 entries become 65535, where a bare cast would give 4464.
  base.entry_count = static_cast<std::uint16_t>(entries > 0xFFFF ? 0xFFFF : entries);
  const auto count = [](std::uint32_t n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); };
  if (journal.left_alone() > 0) outcome.status = dos_error::kUndoLeftSomething;
  outcome.summary = "Undone: the run that began " + DateText(begin).ToString() + " @ " + TimeText(begin).ToString() +
                    "; " + count(journal.put_back()) + " put back, " + std::to_string(journal.left_alone()) +
                    " left alone\n";
  return outcome;
}

}  // namespace zelpor
