// Record 0 of CONFIG.BBS, 9711 bytes. Zelpor reads two parts of it:
//
//   offset            width        field
//   1291              1 + length   TitleText, a length byte and the text
//   1872 + 39 * b     39           name of board b (1 to 200): a length byte
//                                  and up to 38 characters
//
// Board 1's name begins at 1911; board 200's ends on the record's last byte.
#pragma once

#include <array>
#include <cstdint>

#include "dos/code_location.h"
#include "dos/record_file.h"
#include "text/bounded_string.h"

namespace zelpor {

inline constexpr int kConfigRecordSize = 9711;
inline constexpr int kTitleOffset = 1291;
inline constexpr int kBoardNamesOffset = 1872;
inline constexpr int kBoardNameSlot = 39;
inline constexpr int kBoardCount = 200;

struct BbsConfig {
  std::array<std::uint8_t, kConfigRecordSize> record{};
};

// How CONFIG.BBS is read: as the run reads it, opened for reading and
// writing like every file of the base, a file too short for its record
// stopping the run; or for the names alone (--undo), opened for reading, its
// record read only when the file holds it whole.
enum class ConfigRead { kAsTheRun, kWholeOrNothing };

// CONFIG.BBS by that name into config, through file, which stays open.
void ReadBbsConfig(RecordFile& file, Text name, BbsConfig& config, ConfigRead how,
                   CodeLocation where = CodeLocation::Here());

// The title text, exactly its characters.
Text TitleText(const BbsConfig& config);
// The name of board 1 to 200; empty for any other number. A length byte above
// 38 reads as the 38 characters the slot holds.
Text BoardName(const BbsConfig& config, int board);

}  // namespace zelpor
