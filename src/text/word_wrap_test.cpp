/*
 * Runs a table of texts and widths through WrapAtWords and compares the whole result, line ends
 * included.
 */
#include "text/word_wrap.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(WordWrapTest, ALongLineIsBrokenAtABlankThatLetsItFit) {
  // In the umlaut row, four letters, a blank and two letters make seven characters, one over 6, so
  // the blank becomes the break. With a leading blank and width 4, the only blank found is at 0,
  // so the cut falls after " abc".
  const struct {
    const char* what;
    const char* text;
    int columns;
    const char* wrapped;
  } cases[] = {
      {"a line that fits", "zelpor: all is well\n", 20, "zelpor: all is well\n"},
      {"exactly the width", "abcd efgh\n", 9, "abcd efgh\n"},
      {"one over", "abcd efghi\n", 9, "abcd\nefghi\n"},
      {"several breaks", "aa bb cc dd ee\n", 5, "aa bb\ncc dd\nee\n"},
      {"a word longer than a line", "abcdefghij kl\n", 4, "abcd\nefgh\nij\nkl\n"},
      {"a blank where the line is full", "abcd efgh\n", 4, "abcd\nefgh\n"},
      {"each line apart", "aa bb\ncc dd ee\n", 5, "aa bb\ncc dd\nee\n"},
      {"characters, not bytes", "\u00fc\u00fc\u00fc\u00fc \u00fc\u00fc\n", 6, "\u00fc\u00fc\u00fc\u00fc\n\u00fc\u00fc\n"},
      {"no end of line", "aa bb cc", 5, "aa bb\ncc"},
      {"a leading blank is no place to break", " abcdefgh", 4, " abc\ndefg\nh"},
      {"no width", "aa bb cc\n", 0, "aa bb cc\n"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, as the rows share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WrapAtWords(c.text, c.columns), c.wrapped);
  }
}

}  // namespace
}  // namespace zelpor
