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
  const std::string one(1040, '\0');
  std::string flipped = one;
  flipped[517] = '\x04';
  EXPECT_NE(Crc32(0, one.data(), one.size()), Crc32(0, flipped.data(), flipped.size()));
}

}  // namespace
}  // namespace zelpor
