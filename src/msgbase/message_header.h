// One record of MSGHDR.BBS, 187 bytes. Zelpor reads these fields and never
// writes a header:
//
//   offset  width  field
//        0      2  MessageNumber, signed 16-bit
//        8      2  FirstBlock, MSGTXT.BBS record of the first text record
//       10      2  BlockCount, number of text records
//       24      1  MessageAttributes: bit 0 deleted, bit 5 echomail not yet exported
//       25      1  NetAttributes (not used)
//       26      1  BoardNumber, 1 to 200
//
// Every other byte is not read.
#pragma once

#include <array>
#include <cstdint>

namespace zelpor {

inline constexpr int kHeaderRecordSize = 187;

struct MessageHeader {
  std::int16_t message_number = 0;
  std::uint16_t first_block = 0;
  std::uint16_t block_count = 0;
  std::uint8_t message_attributes = 0;
  std::uint8_t net_attributes = 0;
  std::uint8_t board_number = 0;
};

// The message's last text record: FirstBlock + BlockCount - 1 in 16-bit
// arithmetic, as the format counts.
inline std::uint16_t LastBlock(const MessageHeader& header) {
  return static_cast<std::uint16_t>(header.first_block + header.block_count - 1);
}

// The message's text records run from FirstBlock to FirstBlock + BlockCount
// - 1. A run that would pass record 65535 wraps, in the format's 16-bit
// record numbers, onto the text of other messages: such a message is not
// touched at all.
inline bool TextRecordsFitRecordNumbers(const MessageHeader& header) {
  return static_cast<std::uint32_t>(header.first_block) + header.block_count - 1 <= 0xFFFFu;
}

MessageHeader DecodeHeader(const std::array<std::uint8_t, kHeaderRecordSize>& record);

}  // namespace zelpor
