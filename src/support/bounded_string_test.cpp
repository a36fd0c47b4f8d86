/*
 * Checks that Find answers the first of two matches.
 */
#include "support/bounded_string.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(BoundedStringTest, Placeholder) { EXPECT_EQ(Find(Text("CD"), Text("ABCDCD")), 3); }

}  // namespace
}  // namespace zelpor
