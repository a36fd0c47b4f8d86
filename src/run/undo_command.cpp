#include "run/undo_command.h"

#include "msgbase/message_base.h"

namespace zelpor {
namespace {

// The records of an entry as MSGTXT.BBS holds them now; false when the file
// no longer reaches them (a packed base), which counts as changed since.
bool ReadRecordsNow(RecordFile& texts, const UndoEntry& entry, TextBlock now[2]) {
  const std::uint64_t records = texts.Size() / kTextRecordSize;
  for (int i = 0; i < entry.count; ++i) {
    if (entry.record[i] >= records) return false;
    ReadTextBlock(texts, entry.record[i], now[i]);
  }
  return true;
}

// The old records go back as one rewrite, in the order they were written.
void PutBack(RunContext& run, StepMarkers& markers, const UndoEntry& entry, const TextBlock now[2]) {
  const RecordChange changes[2] = {{entry.record[0], &now[0], &entry.before[0]},
                                   {entry.record[1], &now[1], &entry.before[1]}};
  const TearContext context{run.dos, run.base.texts, markers, Text(), Text()};
  WriteRecordChanges(context, changes, entry.count);
}

void WriteEntryLine(RunContext& run, const UndoEntry& entry, MessageOutcome outcome) {
  run.log.WriteMessageLine(entry.message_number, entry.board_number, BoardName(run.config, entry.board_number),
                           outcome);
}

}  // namespace

void RepairInterruptedRewrite(RunContext& run, StepMarkers& markers) {
  if (!run.dos.FileExists(run.undo_path)) return;
  RecordFile file(run.dos);
  file.Name(run.undo_path);
  file.OpenRead(kUndoRecordSize);
  UndoHeader header;
  std::uint32_t entries = 0;
  UndoEntry entry;
  TextBlock now[2];
  // Only the last entry can be half written: a run stops, or is killed, in
  // the message it is writing.
  if (ReadUndoHeader(file, &header, &entries) && entries > 0 && ReadUndoEntry(file, entries, &entry) &&
      ReadRecordsNow(run.base.texts, entry, now) && CompareRecords(entry, now) == RecordsNow::kHalfWritten) {
    PutBack(run, markers, entry, now);
    WriteEntryLine(run, entry, MessageOutcome::kInterruptedRewritePutBack);
  }
  file.Close();
}

void UndoLastRun(RunContext& run, StepMarkers& markers) {
  run.config_found = run.dos.FileExists(run.config_path);
  run.text_found = run.dos.FileExists(run.text_path);
  if (!run.dos.FileExists(run.undo_path)) {
    run.log.WriteLogLine(Text(" @ ZELPOR.UND File Missing, Nothing To Undo"));
    return;
  }
  if (!run.text_found) {
    run.log.WriteLogLine(Text(" @ MSGTXT.BBS File Missing Or Not In Path"));
    return;
  }
  markers.LightMarker(PanelMarker::kProcess);
  if (run.config_found) {
    run.base.config.Name(run.config_path);
    run.base.config.OpenRead(kConfigRecordSize);
    run.base.config.Seek(0);
    run.base.config.Read(run.config.record.data());
    run.base.config.Close();
  }
  run.base.texts.Name(run.text_path);
  run.base.texts.Open(kTextRecordSize);
  RecordFile file(run.dos);
  file.Name(run.undo_path);
  file.OpenRead(kUndoRecordSize);
  UndoHeader header;
  std::uint32_t entries = 0;
  if (!ReadUndoHeader(file, &header, &entries)) {
    run.log.WriteLogLine(Text(" * UNDO: ZELPOR.UND Is No Undo Log, Nothing Undone"));
    file.Close();
    run.base.texts.Close();
    return;
  }
  for (std::uint32_t n = entries; n >= 1; --n) {
    UndoEntry entry;
    if (!ReadUndoEntry(file, n, &entry)) continue;
    TextBlock now[2];
    const bool reached = ReadRecordsNow(run.base.texts, entry, now);
    const RecordsNow state = reached ? CompareRecords(entry, now) : RecordsNow::kChangedSince;
    if (state == RecordsNow::kChangedSince) {
      WriteEntryLine(run, entry, MessageOutcome::kChangedSinceLeftAlone);
    } else if (state != RecordsNow::kAsBefore) {
      PutBack(run, markers, entry, now);
      WriteEntryLine(run, entry, MessageOutcome::kRewriteUndone);
    }
  }
  file.Close();
  run.base.texts.Close();
  run.entry_count = static_cast<std::uint16_t>(entries > 0xFFFF ? 0xFFFF : entries);

  // The counters as they were before that run.
  if (header.traffic.length == kNoTrafficFile) {
    run.dos.RemoveFile(run.traffic_path);
    run.log.WriteLogLine(Text(" * UNDO: TRAFFIC.BBS Removed, As Before The Run"));
  } else {
    // A whole record goes over the first 400 bytes, and what follows them
    // stays; a shorter one was a damaged file, put back as it was.
    run.traffic.file.Name(run.traffic_path);
    if (header.traffic.length == kTrafficRecordSize && run.dos.FileExists(run.traffic_path)) {
      run.traffic.file.Open(kTrafficRecordSize);
    } else {
      run.traffic.file.Create(kTrafficRecordSize);
    }
    if (header.traffic.length > 0) run.traffic.file.WriteBytes(header.traffic.record.data(), header.traffic.length);
    run.traffic.file.Close();
    run.log.WriteLogLine(Text(" * UNDO: TRAFFIC.BBS Put Back"));
  }
  run.dos.RemoveFile(run.undo_path);
  run.log.WriteLogLine(Text(" * UNDO: ZELPOR.UND Removed"));
}

}  // namespace zelpor
