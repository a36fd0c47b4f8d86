// ECHOMAIL.BBS: 2-byte records, each the MSGHDR.BBS record number of one
// message waiting to be exported, in the order they are handled. Entries are
// neither sorted nor freed of duplicates.
//
// The list holds up to 65535 entries: a real export list can be longer than
// the 200 a board used to keep, and a message left off the list would go out
// with its old tear line. Entries past 65535 are not loaded.
#pragma once

#include <array>
#include <cstdint>

namespace zelpor {

inline constexpr int kEchomailRecordSize = 2;
inline constexpr int kEchomailCapacity = 65535;

struct EchomailList {
  std::uint16_t count = 0;
  std::uint64_t in_file = 0;  // whole entries in ECHOMAIL.BBS, also past the 65535 a run takes
  // Entry k (from 1) at index k - 1; only the first count are ever set or
  // read, so the 128 KiB are not zeroed for a short list.
  std::array<std::uint16_t, kEchomailCapacity> entries;
};

}  // namespace zelpor
