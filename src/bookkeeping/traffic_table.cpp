#include "bookkeeping/traffic_table.h"

#include "bytes/little_endian.h"

namespace zelpor {
namespace {

void WriteTable(TrafficCounters& traffic) {
  traffic.file.Seek(0);
  traffic.file.Write(traffic.record.data());
}

void NoteMissing(TrafficCounters& traffic) {
  traffic.missing = true;
  traffic.table = TrafficTable{};
  traffic.record = traffic.table.Encode();
}

}  // namespace

// The new file is on the disk before it takes its name, so that a board that
// reads TRAFFIC.BBS after a power cut finds a whole record, never an empty
// file (the repair of the interrupted run removes it, but the board may read
// it first).
std::string TrafficTail(RecordFile& file, std::uint64_t size) {
  std::string tail;
  if (size <= kTrafficRecordSize) return tail;
  tail.resize(static_cast<std::size_t>(size - kTrafficRecordSize));
  file.Seek(1);
  file.ReadBytes(tail.data(), static_cast<std::uint32_t>(tail.size()));
  return tail;
}

void MakeTrafficFileWhole(RecordFile& file, Text temporary_path, const std::uint8_t* record, std::uint32_t length,
                          const std::string& tail) {
  file.Name(temporary_path);
  file.CreateNewOverLeftover(kTrafficRecordSize);
  if (length > 0) file.WriteBytes(record, length);
  if (!tail.empty()) file.WriteBytes(tail.data(), static_cast<std::uint32_t>(tail.size()));
  file.Sync();
}

void MakeTrafficFile(TrafficCounters& traffic) {
  if (!traffic.missing) return;
  traffic.missing = false;
  traffic.made_new = true;
  MakeTrafficFileWhole(traffic.file, traffic.temporary_path, traffic.record.data(), kTrafficRecordSize, "");
}

std::array<std::uint8_t, kTrafficRecordSize> TrafficTable::Encode() const {
  std::array<std::uint8_t, kTrafficRecordSize> record{};
  for (int board = 1; board <= kTrafficBoards; ++board)
    StoreU16(&record[static_cast<std::size_t>(2 * (board - 1))], counter[static_cast<std::size_t>(board)]);
  return record;
}

void TrafficTable::Decode(const std::array<std::uint8_t, kTrafficRecordSize>& record) {
  for (int board = 1; board <= kTrafficBoards; ++board)
    counter[static_cast<std::size_t>(board)] = LoadU16(&record[static_cast<std::size_t>(2 * (board - 1))]);
}

namespace {

// TRAFFIC.BBS named and opened when it is there (true); else noted missing,
// to be made by the run.
bool OpenTrafficFile(TrafficCounters& traffic, Text path, Text temporary_path) {
  traffic.path = path;
  traffic.temporary_path = temporary_path;
  traffic.file.Name(path);
  if (!traffic.file.dos().FileExists(path)) {
    NoteMissing(traffic);
    return false;
  }
  traffic.file.Open(kTrafficRecordSize);
  return true;
}

}  // namespace

void LoadTrafficTable(TrafficCounters& traffic, Text path, Text temporary_path, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kReading);
  markers.LightMarker(PanelMarker::kProcess);
  if (OpenTrafficFile(traffic, path, temporary_path)) {
    std::array<std::uint8_t, kTrafficRecordSize> record;
    traffic.file.Seek(0);
    traffic.file.Read(record.data());
    traffic.table.Decode(record);
    traffic.record = record;
    traffic.before.length = kTrafficRecordSize;
    traffic.before.record = record;
  }
  markers.ClearMarker(PanelMarker::kReading);
}

void ResetTrafficTable(TrafficCounters& traffic, Text path, Text temporary_path, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kProcess);
  markers.LightMarker(PanelMarker::kReading);
  markers.LightMarker(PanelMarker::kReset);
  if (OpenTrafficFile(traffic, path, temporary_path)) {
    const std::uint64_t size = traffic.file.Size();
    traffic.before.length = static_cast<std::uint16_t>(size < kTrafficRecordSize ? size : kTrafficRecordSize);
    if (traffic.before.length > 0) traffic.file.ReadBytes(traffic.before.record.data(), traffic.before.length);
    // The reset cuts what lies past the record: the undo log keeps it.
    traffic.before.tail = TrafficTail(traffic.file, size);
    traffic.table = TrafficTable{};
    traffic.record = traffic.table.Encode();
    traffic.reset = true;
  }
  markers.ClearMarker(PanelMarker::kReading);
  markers.ClearMarker(PanelMarker::kReset);
}

void TakeTrafficChanges(TrafficCounters& traffic) {
  if (traffic.made_new) {
    traffic.file.Close();
    traffic.file.dos().RenameFile(traffic.temporary_path, traffic.path);
    traffic.file.Name(traffic.path);
    traffic.file.Open(kTrafficRecordSize);
    traffic.made_new = false;
    traffic.named_new = true;
    traffic.changed = true;
  }
  if (traffic.reset) {
    // The zeros first, then what lay past the record goes: the file is
    // never shorter than its record.
    WriteTable(traffic);
    traffic.file.Truncate(kTrafficRecordSize);
    traffic.reset = false;
    traffic.changed = true;
  }
}

void AbandonTrafficChanges(TrafficCounters& traffic) noexcept {
  if (traffic.made_new) traffic.file.dos().RemoveLeftover(traffic.temporary_path);
}

void SyncTrafficTable(TrafficCounters& traffic) {
  if (!traffic.changed || !traffic.file.IsOpen()) return;
  traffic.file.Sync();
  // A TRAFFIC.BBS the run made stays made.
  if (traffic.named_new) traffic.file.dos().SyncDirectoryOf(traffic.path);
}

void CountMessage(TrafficCounters& traffic, int board) {
  if (board < 1 || board > kTrafficBoards) return;
  const std::uint16_t count = ++traffic.table.counter[static_cast<std::size_t>(board)];
  StoreU16(&traffic.record[static_cast<std::size_t>(2 * (board - 1))], count);
  WriteTable(traffic);
  traffic.changed = true;
}

}  // namespace zelpor
