#include "text/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace zelpor {
namespace {

struct SliceCase {
  int index;
  int count;
  const char* expected;
};

TEST(BoundedStringTest, SliceClipsIndexAndCount) {
  const SliceCase cases[] = {
      {0, 3, "ABC"}, {-3, 5, "ABCDE"}, {4, 10, "DE"}, {5, 1, "E"}, {6, 1, ""}, {2, 0, ""}, {2, -1, ""},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(Slice(Text("ABCDE"), static_cast<std::int16_t>(c.index), static_cast<std::int16_t>(c.count)).ToString(),
              c.expected);
  }
}

TEST(BoundedStringTest, EraseRemovesOnlyWindowPositionsInsideTheText) {
  const SliceCase cases[] = {
      {2, 2, "ADE"},   {0, 2, "BCDE"},    {0, 1, "ABCDE"}, {-2, 5, "CDE"},   {4, 255, "ABC"},
      {5, 1, "ABCD"},  {6, 1, "ABCDE"},   {2, 0, "ABCDE"}, {2, -3, "ABCDE"}, {-10, 5, "ABCDE"},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.count));
    String80 text("ABCDE");
    Erase(text, static_cast<std::int16_t>(c.index), static_cast<std::int16_t>(c.count));
    EXPECT_EQ(text.ToString(), c.expected);
  }
}

TEST(BoundedStringTest, FindGivesTheFirstWholeOccurrence) {
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"CD", "ABCDCD", 3}, {"", "ABC", 1}, {"", "", 0}, {"X", "", 0}, {"ABCD", "ABC", 0},
      {"abc", "ABC", 0},   {"C", "ABC", 3}, {"ABC", "ABC", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    EXPECT_EQ(Find(Text(c.pattern), Text(c.text)), c.expected);
  }
}

TEST(BoundedStringTest, ConcatKeepsTheFirst255Characters) {
  const std::string left(200, 'L');
  const std::string right(100, 'R');
  const String255 joined = Concat(Text(left), Text(right));
  EXPECT_EQ(joined.ToString(), std::string(200, 'L') + std::string(55, 'R'));
}

TEST(BoundedStringTest, StoreCutsToTheCapacityAndLeavesTheBytesAfterTheLength) {
  const std::string long_word(31, 'w');
  String30 word{Text(long_word)};
  EXPECT_EQ(word.Length(), 30);

  const std::string long_path(90, 'p');
  String80 path{Text(long_path)};
  EXPECT_EQ(path.ToString(), std::string(80, 'p'));

  String20 text("ABCDEFGH");
  text.Assign(Text("XY"));
  EXPECT_EQ(text.ToString(), "XY");
  EXPECT_EQ(text.Storage()[3], 'C') << "the old bytes after the new length stay";
  EXPECT_EQ(text.Storage()[8], 'H');
}

TEST(BoundedStringTest, UpperCharMapsOnlyAsciiLetters) {
  EXPECT_EQ(UpperChar('z'), 'Z');
  EXPECT_EQ(UpperChar('a'), 'A');
  for (std::uint8_t unchanged : {std::uint8_t{'Z'}, std::uint8_t{'5'}, std::uint8_t{'.'}, std::uint8_t{132},
                                 std::uint8_t{142}, std::uint8_t{'`'}, std::uint8_t{'{'}}) {
    EXPECT_EQ(UpperChar(unchanged), unchanged) << int{unchanged};
  }
}

TEST(BoundedStringTest, FromIntegerPadsButNeverShortens) {
  struct Case {
    std::int32_t value;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, "0"},     {65535, 0, "65535"}, {-12, 0, "-12"},         {7, 3, "  7"},
      {123, 2, "123"}, {5, -4, "5"},        {-32768, 0, "-32768"},   {-2147483647 - 1, 0, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FromInteger(c.value, c.width).ToString(), c.expected);
  }
  EXPECT_EQ(FromInteger(1, 40).Length(), 20) << "the width is cut to the capacity";
  EXPECT_EQ((FromInteger<3>(12345, 0).ToString()), "123") << "the text is cut to the capacity";
}

TEST(BoundedStringTest, EqualsIsExactAndCaseSensitive) {
  EXPECT_TRUE(Equals(Text("REPORT"), Text("REPORT")));
  EXPECT_FALSE(Equals(Text("REPORT"), Text("REPORTS")));
  EXPECT_FALSE(Equals(Text("report"), Text("REPORT")));
  EXPECT_TRUE(Equals(Text(""), Text("")));
}

TEST(BoundedStringTest, EveryByteValueIsACharacter) {
  std::string all;
  for (int c = 0; c < 255; ++c) all += static_cast<char>(c);
  const String255 text{Text(all)};
  EXPECT_EQ(text.ToString(), all);
  EXPECT_EQ(Find(Text(std::string(1, '\0')), text), 1);
  EXPECT_EQ(Find(Text("\xFE"), text), 255);
}

}  // namespace
}  // namespace zelpor

namespace zelpor {
namespace {

// The first position of pattern in text, compared at every position.
int ReferenceFind(const std::string& pattern, const std::string& text) {
  if (text.empty() || pattern.size() > text.size()) return 0;
  if (pattern.empty()) return 1;
  for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    if (text.compare(start, pattern.size(), pattern) == 0) return static_cast<int>(start + 1);
  }
  return 0;
}

TEST(BoundedStringTest, FindAgreesWithAPlainSearchAtEveryLengthAndPosition) {
  struct Case {
    const char* why;
    std::string pattern;
    char fill;  // what the rest of the text is made of
  };
  const Case cases[] = {
      {"one character", "-", 'a'},
      {"a tear line", "--- QuickBBS 2.76", 'x'},
      {"a text whose first characters fill the rest", "--- Q", '-'},
      {"a pattern of one repeated byte", std::string(5, '\xB0'), '\xB0'},
      {"code page 437 bytes", "\xC4\xC4\xFE", ' '},
      {"a pattern of 255", std::string(254, 'p') + "q", 'p'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (std::size_t length = 0; length <= 255; ++length) {
      // No occurrence, then an occurrence at every position that fits.
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, c.fill);
        if (at + c.pattern.size() <= length) text.replace(at, c.pattern.size(), c.pattern);
        const String255 stored{Text(text)};
        ASSERT_EQ(Find(Text(c.pattern), stored), ReferenceFind(c.pattern, text)) << "length " << length << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace zelpor
