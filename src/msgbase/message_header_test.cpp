/*
 * Checks the record arithmetic of a message header: which number its last text record gets in 16
 * bits, and whether the message stays within the record numbers.
 */
#include "msgbase/message_header.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(MessageHeaderTest, TheLastBlockWrapsIn16BitsAndAWrappingMessageIsSeen) {
  struct Case {
    const char* why;
    std::uint16_t first_block;
    std::uint16_t block_count;
    std::uint16_t last_block;
    bool fits;
  };
  // The last record is first + count - 1, modulo 65536: 10 + 3 - 1 = 12, but 65535 + 2 - 1 = 65536
  // wraps to 0.
  const Case cases[] = {
      {"three records from 10", 10, 3, 12, true},
      {"one record", 7, 1, 7, true},
      {"no records: the record before the first", 0, 0, 65535, false},
      {"ends on the last record number", 65534, 2, 65535, true},
      {"passes the last record number", 65535, 2, 0, false},
      {"the whole range", 0, 65535, 65534, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MessageHeader header;
    header.first_block = c.first_block;
    header.block_count = c.block_count;
    EXPECT_EQ(LastBlock(header), c.last_block);
    EXPECT_EQ(TextRecordsFitRecordNumbers(header), c.fits);
  }
}

}  // namespace
}  // namespace zelpor
