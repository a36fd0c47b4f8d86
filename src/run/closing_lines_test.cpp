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

// The line ends are looked for from the end back, sixteen bytes at a time:
// a CR, a CR LF split over two windows and an LF alone at every place of a
// long text end the same lines.
TEST(ClosingLinesTest, ALineEndsPlaceInALongTextDoesNotChangeTheLines) {
  for (const std::string end : {"\r", "\r\n", "\n"}) {
    for (std::size_t at = 0; at + end.size() <= 48; ++at) {
      std::string text(48, 'x');
      text.replace(at, end.size(), end);
      const std::string first = text.substr(0, at);
      const std::string second = text.substr(at + end.size());
      std::vector<std::string> lines = {first};
      if (!second.empty()) lines.push_back(second);
      EXPECT_EQ(ClosingLines(text, 4), lines) << "an end of " << end.size() << " at " << at;
      EXPECT_EQ(ClosingLines(text, 1), std::vector<std::string>{lines.back()}) << "at " << at;
    }
  }
}

}  // namespace
}  // namespace zelpor
