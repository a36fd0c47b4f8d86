/*
 * Pins down how an attribute byte is read, in three steps: as binary text, as numbered flags, and
 * as the path a message takes. A marker log stands in for the panel and records what is lit and
 * cleared.
 */
#include "msgbase/message_selection.h"

#include <gtest/gtest.h>

#include "testing/marker_log.h"

namespace zelpor {
namespace {

TEST(MessageSelectionTest, OnlyBitsFiveAndZeroDecide) {
  struct Case {
    int attributes;
    Selection expected;
  };
  // 222 is 11011110, with all bits set but 5 and 0, and stays kUnmarked; 254 lacks only bit 0 and
  // is rewritten.
  const Case cases[] = {
      {32, Selection::kRewrite},  {33, Selection::kDeleted},  {1, Selection::kDeleted},
      {0, Selection::kUnmarked},  {64, Selection::kUnmarked}, {255, Selection::kDeleted},
      {254, Selection::kRewrite}, {222, Selection::kUnmarked},
  };
  testing::MarkerLog markers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    MessageHeader header;
    header.message_attributes = static_cast<std::uint8_t>(c.attributes);
    header.net_attributes = 0xFF;  // has no effect
    EXPECT_EQ(SelectMessage(header, markers), c.expected);
  }
}

TEST(MessageSelectionTest, BitTextAndFlagsReadMostSignificantFirst) {
  EXPECT_EQ(BitText(0).View(), "00000000");
  EXPECT_EQ(BitText(255).View(), "11111111");
  EXPECT_EQ(BitText(32).View(), "00100000");
  EXPECT_EQ(BitText(0x81).View(), "10000001");
  // 0x21 is 00100001, so flags 3 and 8 alone are set.
  const AttributeFlags flags = DecodeAttributes(0x21);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(flags.flag[static_cast<std::size_t>(i)], i == 3 || i == 8) << i;
}

TEST(MessageSelectionTest, DecodingLightsProcessAndReadingAndClearsReading) {
  testing::MarkerLog markers;
  SelectMessage(MessageHeader{}, markers);
  // Process stays lit: SelectMessage clears only Reading.
  EXPECT_EQ(markers.Describe(), "+Process +Reading -Reading");
}

}  // namespace
}  // namespace zelpor
