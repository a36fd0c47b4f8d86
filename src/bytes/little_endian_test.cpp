/*
 * Checks the loads and stores against bytes written out by hand, so an error made the same way in
 * both directions cannot hide. The 16-bit cases cover the edges of the signed range.
 */
#include "bytes/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelpor {
namespace {

TEST(LittleEndianTest, TheLowByteComesFirst) {
  struct Case {
    std::uint8_t bytes[2];
    std::uint16_t unsigned_value;
    std::int16_t signed_value;
  };
  const Case cases[] = {
      {{0x00, 0x00}, 0, 0},
      {{0x01, 0x00}, 1, 1},
      {{0x00, 0x01}, 256, 256},
      {{0x34, 0x12}, 0x1234, 0x1234},
      {{0xFF, 0x7F}, 32767, 32767},
      {{0x00, 0x80}, 32768, -32768},
      {{0xFF, 0xFF}, 65535, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unsigned_value);
    EXPECT_EQ(LoadU16(c.bytes), c.unsigned_value);
    EXPECT_EQ(LoadI16(c.bytes), c.signed_value);
    // Storing at offset 1 leaves a guard byte on each side and, with either neighbour, would
    // reveal a store that is too wide.
    std::uint8_t stored[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    StoreU16(stored + 1, c.unsigned_value);
    EXPECT_EQ(stored[0], 0xAA) << "the byte before is not touched";
    EXPECT_EQ(stored[1], c.bytes[0]);
    EXPECT_EQ(stored[2], c.bytes[1]);
    EXPECT_EQ(stored[3], 0xAA) << "the byte after is not touched";
  }
}

TEST(LittleEndianTest, WiderIntegersAreTwoHalvesLowFirst) {
  std::uint8_t bytes[8];
  StoreU64(bytes, 0x0123456789ABCDEFull);
  const std::uint8_t expected[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 8));
  EXPECT_EQ(LoadU64(bytes), 0x0123456789ABCDEFull);
  // The last four bytes, 67 45 23 01, are the upper half of the 64-bit value.
  EXPECT_EQ(LoadU32(bytes + 4), 0x01234567u);
}

}  // namespace
}  // namespace zelpor
