// TRAFFIC.BBS: one 400-byte record of 200 counters, board 1 first, each an
// unsigned 16-bit little-endian number. No header, signature or version: a new
// file is 400 zero bytes. Bytes after the first 400 are left as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dos/record_file.h"
#include "screen/step_markers.h"

namespace zelpor {

inline constexpr int kTrafficRecordSize = 400;
inline constexpr int kTrafficBoards = 200;

struct TrafficTable {
  std::array<std::uint16_t, kTrafficBoards + 1> counter{};  // by board number 1 to 200; 0 unused

  std::array<std::uint8_t, kTrafficRecordSize> Encode() const;
  void Decode(const std::array<std::uint8_t, kTrafficRecordSize>& record);
};

// TRAFFIC.BBS's record as it was before the run changed it.
inline constexpr std::uint16_t kNoTrafficFile = 0xFFFF;
struct TrafficBefore {
  std::uint16_t length = kNoTrafficFile;  // of the record (at most 400), or kNoTrafficFile
  std::array<std::uint8_t, kTrafficRecordSize> record{};
  // What lay past the record, when the run cuts it (RESET).
  std::string tail;
};

struct TrafficCounters {
  explicit TrafficCounters(DosFiles& dos) : file(dos) {}

  RecordFile file;
  TrafficTable table;
  // The table as the file holds it, kept encoded: a count changes two bytes.
  std::array<std::uint8_t, kTrafficRecordSize> record{};
  TrafficBefore before;
  // A missing TRAFFIC.BBS is made whole under this name (MakeTrafficFile),
  // and takes its own name only when the undo log is safe
  // (TakeTrafficChanges).
  FileName path;
  FileName temporary_path;
  bool missing = false;
  bool made_new = false;
  bool named_new = false;
  bool reset = false;
  // The run changed the file: it is synced at the end.
  bool changed = false;

  bool TrafficFileOpen() const { return file.IsOpen(); }
  // The run will change TRAFFIC.BBS even if it counts no message.
  bool ChangesPending() const { return missing || made_new || reset; }
};

// Opens TRAFFIC.BBS and reads its counters; when there is none, every
// counter is zero and one is to be made.
void LoadTrafficTable(TrafficCounters& traffic, Text path, Text temporary_path, StepMarkers& markers);
// Opens TRAFFIC.BBS (or notes it missing, as above) and reads the record as
// it was, for the undo log; the counters are zero from now on, and the file
// holds zeros once TakeTrafficChanges has run.
void ResetTrafficTable(TrafficCounters& traffic, Text path, Text temporary_path, StepMarkers& markers);
// A missing TRAFFIC.BBS made whole, every counter zero, under the temporary
// name, and synced.
void MakeTrafficFile(TrafficCounters& traffic);
// What lies past the record of an open TRAFFIC.BBS of that size.
std::string TrafficTail(RecordFile& file, std::uint64_t size);
// A TRAFFIC.BBS of these bytes (a record of length bytes, then the tail)
// made under the temporary name and synced, so that it never takes its own
// name short; the file stays open.
void MakeTrafficFileWhole(RecordFile& file, Text temporary_path, const std::uint8_t* record, std::uint32_t length,
                          const std::string& tail);
// After the undo log is on the disk: a new TRAFFIC.BBS takes its name, and a
// reset one is zeroed in place, never shorter than its record on the way.
void TakeTrafficChanges(TrafficCounters& traffic);
// A run that stops before a new TRAFFIC.BBS took its name leaves nothing
// under the temporary name.
void AbandonTrafficChanges(TrafficCounters& traffic) noexcept;
// Syncs what the run changed.
void SyncTrafficTable(TrafficCounters& traffic);
// One more message of the board (65535 wraps to 0), and the whole record
// written at once, so the file is current after every counted message. A board
// outside 1 to 200 has no counter: nothing changes and nothing is written.
void CountMessage(TrafficCounters& traffic, int board);

}  // namespace zelpor
