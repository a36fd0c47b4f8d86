/*
 * Checks how a message whose tear text was already replaced is told from a fresh one, first on
 * record values and then on a file. The table hands AlreadyRewritten the last record, in some
 * cases the one before it, and the two configured texts. The file test goes through
 * MessageRewrittenBefore, which picks the records by the header's first block and block count.
 */
#include "tear/rewrite_guard.h"

#include <gtest/gtest.h>

#include "sample/base_builder.h"
#include "testing/files_and_markers.h"

#include <optional>
#include <string>

namespace zelpor {
namespace {

TEST(RewriteGuardTest, TellsARewrittenMessageForEachShapeOfSettings) {
  // The three pairs differ in how the texts overlap. Where R extends F, a rewritten message still
  // holds F inside R; where R lies inside F, a fresh message already holds R. Finding one of the
  // texts is therefore not enough to decide.
  const std::string extends_f = "--- QuickBBS 2.76";
  const std::string extends_r = "--- QuickBBS 2.76 * Zelpor 1.07/t";
  const std::string within_f = "--- QuickBBS 2.76 beta";
  const std::string within_r = "--- QuickBBS 2.76";
  const std::string other_f = "--- OLD";
  const std::string other_r = "--- NEW 2.0";
  struct Case {
    const char* why;
    std::string f;
    std::string r;
    std::optional<std::string> before_last;
    std::string last;
    bool rewritten;
  };
  // The expected answers follow one rule: true needs an R and no F standing outside an R, with the
  // two records taken as one running text. In the boundary case 250 characters and "--- N" fill
  // the 255 of the first record, and "EW 2.0" completes R in the next.
  const Case cases[] = {
      {"R extends F: a fresh message", extends_f, extends_r, {}, "Hi.\r--- QuickBBS 2.76\r * Origin: x\r", false},
      {"R extends F: rewritten once", extends_f, extends_r, {}, "Hi.\r" + extends_r + "\r * Origin: x\r", true},
      {"R extends F: rewritten, but a bare F quoted above it", extends_f, extends_r, {},
       "> --- QuickBBS 2.76\r" + extends_r + "\r * Origin: x\r", false},
      {"R inside F: a fresh message holds R inside F", within_f, within_r, {}, "Hi.\r" + within_f + "\r", false},
      {"R inside F: rewritten", within_f, within_r, {}, "Hi.\r" + within_r + "\r", true},
      {"unrelated: fresh", other_f, other_r, {}, "Hi.\r--- OLD\r", false},
      {"unrelated: rewritten", other_f, other_r, {}, "Hi.\r--- NEW 2.0\r", true},
      {"unrelated: neither text", other_f, other_r, {}, "Hi.\r", false},
      {"R in the record before the last", other_f, other_r, std::string(240, 'b') + "--- NEW 2.0", "\r * Origin\r",
       true},
      {"R across the boundary", other_f, other_r, std::string(250, 'b') + "--- N", "EW 2.0\r * Origin\r", true},
      {"F across the boundary, R elsewhere", other_f, other_r, "--- NEW 2.0 " + std::string(230, 'b') + "--- O",
       "LD\r", false},
      {"R extends F across the boundary", extends_f, extends_r, std::string(230, 'b') + "--- QuickBBS 2.76 *",
       " Zelpor 1.07/t\r", true},
      {"R puts text before F: the R that covers F begins before it", other_f, "* --- OLD", {},
       "Hi.\r* --- OLD\r", true},
      {"F in the record before the last, R in the last", other_f, other_r, std::string(200, 'b') + "--- OLD\r",
       "--- NEW 2.0\r * Origin\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TextBlock last{Text(c.last)};
    // Stays empty when the case has no record before the last; the call then gets a null pointer.
    std::optional<TextBlock> before;
    if (c.before_last) before.emplace(Text(*c.before_last));
    EXPECT_EQ(AlreadyRewritten(before ? &*before : nullptr, last, Text(c.f), Text(c.r)), c.rewritten);
  }
}

class RewriteGuardFilesTest : public testing::FilesAndMarkersTest {};

TEST_F(RewriteGuardFilesTest, TheRecordBeforeTheLastIsReadToo) {
  // A message of three records: a bare Find_String in the record before the
  // last, Replace_String in the last; it was not rewritten.
  dir.Write("MSGTXT.BBS", sample::TextRecord(std::string(255, 'a')) +
                              sample::TextRecord(std::string(200, 'b') + "--- OLD\r") +
                              sample::TextRecord("--- NEW 2.0\r * Origin\r"));
  RecordFile texts(dos);
  texts.Name(Text("MSGTXT.BBS"));
  texts.Open(kTextRecordSize);
  TextRecordFile records(dos, texts);
  MessageHeader header;
  header.first_block = 0;
  header.block_count = 3;
  const TearContext context{dos, records, markers, Text("--- OLD"), Text("--- NEW 2.0")};
  EXPECT_FALSE(MessageRewrittenBefore(header, context));
  header.block_count = 1;
  // Record 2 is now first and last at once, so the bare F in record 1 lies outside the message and
  // no longer counts.
  header.first_block = 2;
  EXPECT_TRUE(MessageRewrittenBefore(header, context)) << "the last record alone holds only R";
}

}  // namespace
}  // namespace zelpor
