/*
 * Keeps a 16-bit message counter for each board twice in memory, as numbers in the table and as
 * file bytes in the record, and writes those bytes out at each count it accepts. A load or a reset
 * must come first: it names and opens the file and sets both copies, which CountMessage then
 * changes together. Both also save in before what an existing file held.
 */
#include "journal/traffic_table.h"

#include "support/little_endian.h"

namespace zelpor {
namespace {

// Seeks back to 0 so that each write replaces the one record instead of adding another after it.
void WriteTable(TrafficCounters& traffic) {
  traffic.file.Seek(0);
  traffic.file.Write(traffic.record.data());
}

void CreateZeroed(TrafficCounters& traffic) {
  traffic.file.Create(kTrafficRecordSize);
  traffic.table = TrafficTable{};
  traffic.record = traffic.table.Encode();
  WriteTable(traffic);
}

}  // namespace

std::array<std::uint8_t, kTrafficRecordSize> TrafficTable::Encode() const {
  std::array<std::uint8_t, kTrafficRecordSize> record{};
  // Board 1 goes to bytes 0 and 1, board 200 to 398 and 399; counter[0] has no place in the
  // record.
  for (int board = 1; board <= kTrafficBoards; ++board)
    StoreU16(&record[static_cast<std::size_t>(2 * (board - 1))], counter[static_cast<std::size_t>(board)]);
  return record;
}

void TrafficTable::Decode(const std::array<std::uint8_t, kTrafficRecordSize>& record) {
  for (int board = 1; board <= kTrafficBoards; ++board)
    counter[static_cast<std::size_t>(board)] = LoadU16(&record[static_cast<std::size_t>(2 * (board - 1))]);
}

void LoadTrafficTable(TrafficCounters& traffic, Text path, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kReading);
  markers.LightMarker(PanelMarker::kProcess);
  traffic.file.Name(path);
  if (traffic.file.dos().FileExists(path)) {
    traffic.file.Open(kTrafficRecordSize);
    std::array<std::uint8_t, kTrafficRecordSize> record;
    traffic.file.Seek(0);
    traffic.file.Read(record.data());
    traffic.table.Decode(record);
    traffic.record = record;
    traffic.before.length = kTrafficRecordSize;
    traffic.before.record = record;
  } else {
    CreateZeroed(traffic);
  }
  markers.ClearMarker(PanelMarker::kReading);
}

void ResetTrafficTable(TrafficCounters& traffic, Text path, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kProcess);
  markers.LightMarker(PanelMarker::kReading);
  markers.LightMarker(PanelMarker::kReset);
  traffic.file.Name(path);
  if (traffic.file.dos().FileExists(path)) {
    traffic.file.OpenRead(kTrafficRecordSize);
    const std::uint64_t size = traffic.file.Size();
    // Compared before the cast, which would narrow a size of 65536 to 0. A 500-byte file saves its
    // first 400 bytes, an empty one none. This must precede CreateZeroed, which empties the file.
    traffic.before.length = static_cast<std::uint16_t>(size < kTrafficRecordSize ? size : kTrafficRecordSize);
    if (traffic.before.length > 0) traffic.file.ReadBytes(traffic.before.record.data(), traffic.before.length);
    traffic.file.Close();
  }
  CreateZeroed(traffic);
  markers.ClearMarker(PanelMarker::kReading);
  markers.ClearMarker(PanelMarker::kReset);
}

void CountMessage(TrafficCounters& traffic, int board) {
  if (board < 1 || board > kTrafficBoards) return;
  // At 65535 the counter wraps to 0.
  const std::uint16_t count = ++traffic.table.counter[static_cast<std::size_t>(board)];
  StoreU16(&traffic.record[static_cast<std::size_t>(2 * (board - 1))], count);
  WriteTable(traffic);
}

}  // namespace zelpor
