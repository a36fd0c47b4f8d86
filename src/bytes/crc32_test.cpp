#include "bytes/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace zelpor {
namespace {

TEST(Crc32Test, KnownValuesAndContinuation) {
  EXPECT_EQ(Crc32(0, "", 0), 0u);
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  // A CRC taken in two pieces is the CRC of the whole.
  EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  // Every length from 0 to 300 and every start, against a bit at a time: the
  // folded lengths with every remainder, and the tables alone.
  std::string text;
  for (int i = 0; i < 320; ++i) text += static_cast<char>(i * 37 + 11 + i / 7);
  const auto slow = [](const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; length <= 300; ++length) {
      const std::string part = text.substr(start, length);
      const std::uint32_t expected = slow(part);
      ASSERT_EQ(Crc32(0, part.data(), part.size()), expected) << start << " " << length;
      ASSERT_EQ(Crc32ByTables(0, part.data(), part.size()), expected) << start << " " << length;
    }
  }
  // Continued from a CRC that is not 0, over an undo record's length.
  const std::string record = text + text + text + text.substr(0, 80);
  EXPECT_EQ(Crc32(0x12345678u, record.data(), record.size()), Crc32ByTables(0x12345678u, record.data(), record.size()));
  const std::string one(1040, '\0');
  std::string flipped = one;
  flipped[517] = '\x04';
  EXPECT_NE(Crc32(0, one.data(), one.size()), Crc32(0, flipped.data(), flipped.size()));
}

}  // namespace
}  // namespace zelpor
