/*
 * Checks how a text is split into lines at each kind of line end, and that only the last ones are
 * kept.
 */
#include "run/closing_lines.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(ClosingLinesTest, ALineEndsAtACrAtACrLfAndAtALfAlone) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> lines;
  };
  // Of five lines the last case drops "1"; "5" counts although nothing ends it.
  const Case cases[] = {
      {"CR, as a DOS board writes", "a\rb\r--- OLD\r", {"a", "b", "--- OLD"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF alone, as an editor on Linux writes", "a\nb\n--- OLD\n", {"a", "b", "--- OLD"}},
      {"the last four only, a last line without an end", "1\r2\r3\r4\r5", {"2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ClosingLines(c.text, 4), c.lines);
  }
}

}  // namespace
}  // namespace zelpor
