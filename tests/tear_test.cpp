// One message for each of the four tearing methods, byte for byte, through the
// real binary.
#include <gtest/gtest.h>

#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

// A message as its text records before the run, what each should hold afterwards, and the end of
// its log line. Both lists need the same length, as they are walked with one index.
struct Example {
  const char* method;
  std::vector<std::string> records;
  std::vector<std::string> expected;  // the texts of the same records afterwards
  const char* ending;
};

TEST(TearTest, EachMethodRewritesItsMessageByteForByte) {
  const std::string f255(255, 'f');
  // In the last three cases the record before the last is full: 240 + 15, 250 + 5 and 233 + 22
  // bytes all make 255. The new tear line is four bytes longer, so it moves whole into the last
  // record.
  const Example examples[] = {
      {"Normal",
       {"Hi there.\r\n--- OLD\r\n * Origin: Home\r\n"},
       {"Hi there.\r\n--- NEW 2.0\r\n * Origin: Home\r\n"},
       " * Normal Done."},
      {"Normal-Shifted",
       {f255, std::string(240, 'b') + "--- OLD\r\n * Ori", "gin: Home\r\n"},
       {f255, std::string(240, 'b'), "--- NEW 2.0\r\n * Origin: Home\r\n"},
       " * Normal-Shifted Done"},
      {"Complex",
       {std::string(250, 'b') + "--- O", "LD\r\n * Origin: Home\r\n"},
       {std::string(250, 'b'), "--- NEW 2.0\r\n * Origin: Home\r\n"},
       " * Complex Done."},
      {"Complex-Shifted",
       {std::string(233, 'b') + "--- OLD\r\n * Origin: Ho", "me\r\n"},
       {std::string(233, 'b'), "--- NEW 2.0\r\n * Origin: Home\r\n"},
       " * Complex-Shifted Done."},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.method);
    Scenario s;
    s.base.Board(2, "Fido Chat");
    // This message fills record 0 and also contains the search string, so a rewrite of the wrong
    // message would show.
    s.base.Add({.number = 1, .attributes = 0, .records = {"an earlier message --- OLD\r"}});
    s.base.Add({.number = 42, .board = 2, .records = example.records});
    s.WriteBase();
    s.WriteStandardControl();
    const std::string before = s.Texts();
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string after = s.Texts();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, layout::kTextRecordSize), before.substr(0, layout::kTextRecordSize)) << "the other message";
    for (std::size_t i = 0; i < example.records.size(); ++i) {
      // The example starts at record 1, after the earlier message.
      const std::size_t at = (i + 1) * layout::kTextRecordSize;
      const std::string& text = example.expected[i];
      EXPECT_EQ(static_cast<unsigned char>(after[at]), text.size());
      EXPECT_EQ(after.substr(at + 1, text.size()), text);
      // A record cut from 255 to 240 bytes still holds its 15 old bytes past the new length.
      const std::size_t rest = 255 - text.size();
      EXPECT_EQ(after.substr(at + 1 + text.size(), rest), before.substr(at + 1 + text.size(), rest))
          << "the bytes after the text are the record's old bytes";
    }
    EXPECT_EQ(s.Body()[1], std::string(" % MSG #42, Board #2 * Fido Chat") + example.ending);
  }
}

}  // namespace
}  // namespace zelpor::testing
