/*
 * Checks the log by writing it into a test directory and comparing the file's bytes, line ends
 * included, with text spelled out in full. The fake host's clock stands still until a test moves
 * it, which makes every stamp predictable. The cases cover the date and time formats, a log that
 * is new, one that is already there and one that appears during opening, the wording of outcomes,
 * and the panel marker.
 */
#include "bookkeeping/run_log.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include "testing/fake_host.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

class RunLogTest : public testing::FilesAndMarkersTest {
 protected:
  // The weekday is passed in, not worked out from the date, so it has to be given to match: 0 is
  // Sunday, as for January 5, 1992.
  void SetClock(int year, int month, int day, int weekday, int hour, int minute, int second) {
    host.clock = LocalTime{year, month, day, weekday, hour, minute, second};
  }
};

TEST_F(RunLogTest, DatesHaveNoFillAndTimesAlwaysTwoDigits) {
  struct Case {
    LocalTime clock;
    const char* date;
    const char* time;
  };
  // Between them the rows take in a one-digit day and hour, both ends of the month and weekday
  // tables, a leap day, and zero in the hour and in the second.
  const Case cases[] = {
      {{1992, 1, 5, 0, 9, 5, 7}, "Sun, Jan 5, 1992", "09:05:07"},
      {{2026, 12, 31, 4, 23, 59, 0}, "Thu, Dec 31, 2026", "23:59:00"},
      {{2000, 2, 29, 2, 0, 0, 59}, "Tue, Feb 29, 2000", "00:00:59"},
      {{1999, 6, 12, 6, 12, 30, 45}, "Sat, Jun 12, 1999", "12:30:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(DateText(c.clock).ToString(), c.date);
    EXPECT_EQ(TimeText(c.clock).ToString(), c.time);
  }
}

// The first pass creates the file and the second finds it, so the header must appear once and the
// block twice.
TEST_F(RunLogTest, ANewLogStartsWithItsHeaderAndEveryRunAddsABlock) {
  SetClock(1992, 1, 5, 0, 9, 5, 7);
  for (int run = 0; run < 2; ++run) {
    RunLog log(dos);
    log.OpenRunLog(Text("ZELPOR.LOG"), markers);
    // The lowest 16-bit number is also the longest to print, and the empty board name leaves two
    // spaces between the asterisks.
    log.WriteMessageLine(-32768, 0, Text(""), MessageOutcome::kTearlineNotFound);
    // The byte 0x84 must reach the file unchanged, not converted to another encoding.
    log.WriteMessageLine(12, 201, Text("Gen\x84ral"), MessageOutcome::kComplexShiftedDone);
    // The highest count; handled as a signed 16-bit number it would print as -1.
    log.WriteEndLine(65535);
    log.CloseRunLog();
    // Moves the clock for the second pass, so its block must carry a later stamp while the first
    // block keeps the old one.
    SetClock(1992, 1, 6, 1, 10, 0, 0);
  }
  const std::string block =
      "---------------------------------------------------------------------\r\n"
      "*Begin > %D @ %T\r\n"
      " ! MSG #-32768, Board #0 *  * Tearline Was Not Found\r\n"
      " % MSG #12, Board #201 * Gen\x84ral * Complex-Shifted Done.\r\n"
      "*End   > %D @ %T Processed 65535 Messages\r\n";
  // Fills in every %D and %T of the block. The loops end because the dates and times put in hold
  // no such mark themselves.
  auto with = [&](const char* date, const char* time) {
    std::string text = block;
    for (std::size_t at; (at = text.find("%D")) != std::string::npos;) text.replace(at, 2, date);
    for (std::size_t at; (at = text.find("%T")) != std::string::npos;) text.replace(at, 2, time);
    return text;
  };
  EXPECT_EQ(dir.Read("ZELPOR.LOG"), "Zelpor v1.07/t Log Initialized at 09:05:07 on Sun, Jan 5, 1992\r\n" +
                                        with("Sun, Jan 5, 1992", "09:05:07") + with("Mon, Jan 6, 1992", "10:00:00"));
  for (const std::string& line : testing::SplitLines(dir.Read("ZELPOR.LOG"))) {
    if (line[0] == '*') {
      // "*Begin > " takes up positions 0 to 8, so the date starts at index 9; the end line is
      // padded to match.
      EXPECT_TRUE(line.substr(9, 5) == "Sun, " || line.substr(9, 5) == "Mon, ") << "the date at the tenth character";
    }
  }
}

// Another run (of another base, which holds another lock) makes the log
// between this run's look and its create: its block is appended to, and no
// second header is written.
TEST_F(RunLogTest, ALogMadeByAnotherRunAMomentBeforeIsAppendedTo) {
  SetClock(1992, 1, 5, 0, 9, 5, 7);
  bool made = false;
  // Runs when the host is about to open a file and acts once, on the first path that names the
  // log. The flag is set before the write, so a further call does nothing.
  host.before_open = [&](const std::string& path) {
    if (made || path.find("ZELPOR.LOG") == std::string::npos) return;
    made = true;
    // The text stops without a line end, so the log has to add CR LF before its separator. Its
    // header is one second older than the test's clock, which shows whose header was kept.
    dir.Write("ZELPOR.LOG", "Zelpor v1.07/t Log Initialized at 09:05:06 on Sun, Jan 5, 1992\r\nthe other run's line");
  };
  RunLog log(dos);
  log.OpenRunLog(Text("ZELPOR.LOG"), markers);
  log.WriteEndLine(0);
  log.CloseRunLog();
  // Stops the test if the hook never acted, so a failed setup is not taken for wrong log text.
  ASSERT_TRUE(made);
  EXPECT_EQ(dir.Read("ZELPOR.LOG"),
            "Zelpor v1.07/t Log Initialized at 09:05:06 on Sun, Jan 5, 1992\r\nthe other run's line\r\n"
            "---------------------------------------------------------------------\r\n"
            "*Begin > Sun, Jan 5, 1992 @ 09:05:07\r\n"
            "*End   > Sun, Jan 5, 1992 @ 09:05:07 Processed 0 Messages\r\n");
}

TEST_F(RunLogTest, EveryOutcomeHasItsLine) {
  SetClock(1992, 1, 5, 0, 9, 5, 7);
  RunLog log(dos);
  log.OpenRunLog(Text("ZELPOR.LOG"), markers);
  for (MessageOutcome outcome :
       {MessageOutcome::kNormalDone, MessageOutcome::kNormalShiftedDone, MessageOutcome::kComplexDone,
        MessageOutcome::kComplexShiftedDone, MessageOutcome::kProcessingFailed, MessageOutcome::kMessageDeleted,
        MessageOutcome::kTearlineNotFound})
    log.WriteMessageLine(1, 2, Text("B"), outcome);
  log.CloseRunLog();
  // In the order of the loop above. The number, board and name stay the same, so the lines differ
  // only in prefix and ending.
  const std::vector<std::string> expected = {
      " % MSG #1, Board #2 * B * Normal Done.",        " % MSG #1, Board #2 * B * Normal-Shifted Done",
      " % MSG #1, Board #2 * B * Complex Done.",       " % MSG #1, Board #2 * B * Complex-Shifted Done.",
      " ! MSG #1, Board #2 * B * Processing Failed",   " ! MSG #1, Board #2 * B * Message Was Deleted",
      " ! MSG #1, Board #2 * B * Tearline Was Not Found",
  };
  EXPECT_EQ(testing::LastBlockBody(dir.Read("ZELPOR.LOG")), expected);
}

TEST_F(RunLogTest, OpeningLightsReadingAroundTheOpeningLines) {
  // Drops whatever was recorded before, so the check below sees the marks of this opening alone.
  markers.Clear();
  RunLog log(dos);
  log.OpenRunLog(Text("ZELPOR.LOG"), markers);
  // The whole record must be one lighting followed by one clearing, so a marker left lit or any
  // other one touched fails the test.
  EXPECT_EQ(markers.Describe(), "+Reading -Reading");
}

}  // namespace
}  // namespace zelpor
