/*
 * Picks six fields out of a raw header record at fixed offsets, the two-byte ones little-endian,
 * and checks none of their values.
 */
#include "msgbase/message_header.h"

#include "bytes/little_endian.h"

namespace zelpor {

MessageHeader DecodeHeader(const std::array<std::uint8_t, kHeaderRecordSize>& record) {
  MessageHeader header;
  header.message_number = LoadI16(&record[0]);
  header.first_block = LoadU16(&record[8]);
  header.block_count = LoadU16(&record[10]);
  header.message_attributes = record[24];
  header.net_attributes = record[25];
  header.board_number = record[26];
  return header;
}

}  // namespace zelpor
