#include "support/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace zelpor {
namespace {

TEST(Crc32Test, KnownValuesAndContinuation) {
  EXPECT_EQ(Crc32(0, "", 0), 0u);
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  // A CRC taken in two pieces is the CRC of the whole.
  EXPECT_EQ(Crc32(Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  // Every length from 0 to 40 and every start, against a bit at a time.
  std::string text;
  for (int i = 0; i < 48; ++i) text += static_cast<char>(i * 37 + 11);
  const auto slow = [](const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::string part = text.substr(start, length);
      EXPECT_EQ(Crc32(0, part.data(), part.size()), slow(part)) << start << " " << length;
    }
  }
  const std::string one(1040, '\0');
  std::string flipped = one;
  flipped[517] = '\x04';
  EXPECT_NE(Crc32(0, one.data(), one.size()), Crc32(0, flipped.data(), flipped.size()));
}

}  // namespace
}  // namespace zelpor
