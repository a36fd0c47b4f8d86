/*
 * Exercises the record rewrites on values alone, without files. Each table gives the old records
 * and the expected new ones, and the loops start the new records as copies, as the callers do, so
 * that a refused rewrite can be seen to change nothing. The boundary cases first obtain the
 * position from FindAcrossBoundary and pass it on, so the two functions are tested as a pair.
 */
#include "tear/tear_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace zelpor {
namespace {

const std::string kF = "--- OLD";
const std::string kR = "--- NEW 2.0";

TextBlock Block(const std::string& text) { return TextBlock(Text(text)); }

std::string Fill(std::size_t n, char c = 'f') { return std::string(n, c); }

TEST(TearRulesTest, NormalReplacesTheFirstOccurrenceInTheLastRecord) {
  struct Case {
    const char* what;
    std::string t;
    std::string f;
    std::string r;
    bool found;
    bool fits;
    std::string expected;
  };
  // The last two cases sit on either side of the limit: 244 + 7 characters become 244 + 11 = 255
  // and fit, while 245 + 11 = 256 is refused although F was found.
  const Case cases[] = {
      {"a tear line inside the last record, CR LF", "Hi there.\r\n--- OLD\r\n * Origin: Home\r\n", kF, kR, true, true,
       "Hi there.\r\n--- NEW 2.0\r\n * Origin: Home\r\n"},
      {"F at position 1", "--- OLD\r", kF, kR, true, true, "--- NEW 2.0\r"},
      {"F ending the record", "text\r--- OLD", kF, kR, true, true, "text\r--- NEW 2.0"},
      {"R shorter than F", "a--- OLDb", kF, "--", true, true, "a--b"},
      {"F twice: only the first", "--- OLD x --- OLD", kF, kR, true, true, "--- NEW 2.0 x --- OLD"},
      {"lower case F is not found", "--- OLD", "--- old", kR, false, false, ""},
      {"not there", "no tear line here", kF, kR, false, false, ""},
      {"a new length of exactly 255", Fill(244) + kF, kF, kR, true, true, Fill(244) + kR},
      {"a new length of 256", Fill(245) + kF, kF, kR, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextBlock t = Block(c.t);
    TextBlock new_t = t;
    const RuleResult result = RewriteInLastRecord(t, Text(c.f), Text(c.r), new_t);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.fits, c.fits);
    // Without a fit, new_t must still equal the text it was copied from.
    EXPECT_EQ(new_t.ToString(), c.fits ? c.expected : c.t);
  }
}

TEST(TearRulesTest, NormalShiftedMovesWhatFollowedFIntoTheLastRecord) {
  struct Case {
    const char* what;
    std::string b;
    std::string t;
    bool fits;
    std::string new_b;
    std::string new_t;
  };
  // The sum that counts is R, the moved text and T: 11 + 100 + 144 = 255 fits, and one more
  // character in T does not. What stays in B plays no part in it.
  const Case cases[] = {
      {"F in the record before, its origin line running on into the last", Fill(240) + "--- OLD\r\n * Ori", "gin: Home\r\n", true, Fill(240),
       "--- NEW 2.0\r\n * Origin: Home\r\n"},
      {"F at position 1 leaves the record empty", "--- OLD\r", "rest", true, "", "--- NEW 2.0\rrest"},
      {"F ending the record", "text --- OLD", "rest", true, "text ", "--- NEW 2.0rest"},
      {"a second F moves unchanged", "a--- OLDb--- OLDc", "t", true, "a", "--- NEW 2.0b--- OLDct"},
      {"R, the moved text and T over 255", "a--- OLD" + Fill(100), Fill(145), false, "", ""},
      {"exactly 255", "a--- OLD" + Fill(100), Fill(144), true, "a", kR + Fill(100) + Fill(144)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextBlock b = Block(c.b);
    const TextBlock t = Block(c.t);
    TextBlock new_b = b;
    TextBlock new_t = t;
    const RuleResult result = RewriteFromRecordBefore(b, t, Text(kF), Text(kR), new_b, new_t);
    // F is in B in all of these cases, so found holds even where the result is too long.
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.fits, c.fits);
    EXPECT_EQ(new_b.ToString(), c.fits ? c.new_b : c.b);
    EXPECT_EQ(new_t.ToString(), c.fits ? c.new_t : c.t);
  }
}

TEST(TearRulesTest, TheBoundaryWindowStartsAtPosition128OfTheRecordBefore) {
  struct Case {
    const char* what;
    std::string b;
    std::string t;
    int k;
  };
  // The window starts at position 128, so an F at 127 loses its first dash and does not match.
  // After a short B the window can begin with T itself, and an F there is at window position 1; it
  // must still give 0, because no character of B was taken. An F on B's last character is the
  // highest possible answer, 255.
  const Case cases[] = {
      {"F at position 128", Fill(127) + kF + Fill(121), "t", 128},
      {"F at position 127 is missed", Fill(126) + kF + Fill(122), "t", 0},
      {"F straddling the boundary", Fill(250) + "--- O", "LD\r", 251},
      {"F only in the last record's part", Fill(255), "--- OLD", 0},
      {"a record before of fewer than 128 characters", Fill(100) + kF, "t", 0},
      {"F in T after a short record before", "short", "--- OLD", 0},
      {"a full record takes only 127 of T", Fill(255), Fill(120) + "--- OLD", 0},
      {"a shorter one takes 128 of T", Fill(200), Fill(121) + "--- OLD", 0},
      {"F beginning on B's last character", Fill(254) + "-", "-- OLD", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindAcrossBoundary(Block(c.b), Block(c.t), Text(kF)), c.k);
  }
}

TEST(TearRulesTest, TheBoundaryRewriteKeepsTheOriginLinesOwnLineBreak) {
  struct Case {
    const char* what;
    std::string b;
    std::string t;
    bool fits;
    bool shifted;
    std::string new_b;
    std::string new_t;
  };
  const std::string home = " * Origin: Home";
  // Whether "* Origin" is found in T decides the shape. In the case cut by the boundary, B ends in
  // " * Origin: Ho" and T holds just "me", so everything after F moves along and shifted is true.
  // In the "extra" case the anchor is in T, so " extra" goes and the kept text starts at the CR
  // before the origin line.
  const Case cases[] = {
      {"F across the boundary, the origin line wholly in the last record, CR LF", Fill(250) + "--- O", "LD\r\n" + home + "\r\n", true, false, Fill(250),
       kR + "\r\n" + home + "\r\n"},
      {"F across the boundary, the origin line cut by the boundary", Fill(233) + "--- OLD\r\n * Origin: Ho", "me\r\n", true, true, Fill(233),
       kR + "\r\n * Origin: Home\r\n"},
      {"CR-only text keeps no character of F", Fill(250) + "--- O", "LD\r" + home + "\r", true, false, Fill(250),
       kR + "\r" + home + "\r"},
      {"the line break at the end of B stays with the tear line", Fill(246) + "--- OLD\r\n", home + "\r\n", true,
       false, Fill(246), kR + "\r\n" + home + "\r\n"},
      {"a CR at the end of B, the LF in T", Fill(247) + "--- OLD\r", "\n" + home + "\r\n", true, false, Fill(247),
       kR + "\r\n" + home + "\r\n"},
      {"\"* Origin\" at position 1", Fill(248) + "--- OLD", "* Origin: x\r", true, false, Fill(248),
       kR + "* Origin: x\r"},
      {"text between the tear line and the origin line leaves", Fill(240) + "--- OLD extra", "\r" + home + "\r",
       true, false, Fill(240), kR + "\r" + home + "\r"},
      {"\"* Origin\" twice: the first decides", Fill(250) + "--- O", "LD\r * Origin: a\r * Origin: b\r", true, false,
       Fill(250), kR + "\r * Origin: a\r * Origin: b\r"},
      {"F ending B, no origin: R then T", Fill(248) + "--- OLD", "me\r", true, true, Fill(248), kR + "me\r"},
      {"F running on into T, no origin: the rest of F is dropped", Fill(252) + "---", " OLD\rxx\r", true, true,
       Fill(252), kR + "\rxx\r"},
      {"too long: nothing changes", Fill(130) + "--- OLD" + Fill(118), Fill(240), false, true, "", ""},
      {"a line break split across the records, and two blanks before the origin, all stay", Fill(246) + "--- OLD\r", "\n  * Origin: x\r\n",
       true, false, Fill(246), kR + "\r\n  * Origin: x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextBlock b = Block(c.b);
    const TextBlock t = Block(c.t);
    // The rewrite needs a real position: 0 would make it cut B in the wrong place, so the test
    // stops here if F is not found.
    const int k = FindAcrossBoundary(b, t, Text(kF));
    ASSERT_GT(k, 0);
    TextBlock new_b = b;
    TextBlock new_t = t;
    bool shifted = false;
    const RuleResult result = RewriteAcrossBoundary(b, t, Text(kF), Text(kR), k, new_b, new_t, shifted);
    EXPECT_EQ(result.fits, c.fits);
    // The shape is settled before the length is checked, so the case that is too long still
    // reports shifted as true.
    EXPECT_EQ(shifted, c.shifted);
    EXPECT_EQ(new_b.ToString(), c.fits ? c.new_b : c.b);
    EXPECT_EQ(new_t.ToString(), c.fits ? c.new_t : c.t);
  }
}

TEST(TearRulesTest, NewRecordsKeepTheBytesAfterTheirLength) {
  TextBlock t = Block("--- OLD and some more text");
  TextBlock new_t = t;
  // The text shrinks from 26 to 20 characters, since F's seven give way to one. Assigning must not
  // clear what lies beyond the new length.
  ASSERT_TRUE(RewriteInLastRecord(t, Text(kF), Text("-"), new_t).fits);
  EXPECT_EQ(new_t.ToString(), "- and some more text");
  // Storage starts with the length byte, so offset 21 is character 21, the first one after the new
  // text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(new_t.Storage()) + 21, 6), "e text")
      << "positions 21 to 26 keep the old text";
}

}  // namespace
}  // namespace zelpor
