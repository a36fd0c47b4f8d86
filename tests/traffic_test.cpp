// The traffic counters and the traffic report through the real binary.
#include <gtest/gtest.h>

#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string kRule(79, '-');
// 14 + 51 + 14 characters, which makes the line as wide as the 79-character rule.
const std::string kFirstLine = "Zelpor v1.06/t" + std::string(51, ' ') + "Traffic Report";
const std::string kColumns = "Board Name         Msgs     Board Name          Msgs    Board Name         Msgs";

// Builds the bytes of a TRAFFIC.BBS: zero everywhere but in the counters given. A different size
// makes a file that is too long or too short.
std::string Counters(const std::vector<std::pair<int, int>>& counts, std::size_t size = layout::kTrafficSize) {
  std::string bytes(size, '\0');
  for (const auto& [board, count] : counts) PutU16At(bytes, layout::Counter(board), static_cast<std::uint16_t>(count));
  return bytes;
}

int Counter(const std::string& traffic, int board) { return U16At(traffic, layout::Counter(board)); }

// A base with no ECHOMAIL.BBS, the counters given, and a report asked for.
struct ReportCase {
  const char* what;
  std::vector<std::pair<int, std::string>> boards;
  std::vector<std::pair<int, int>> counts;
  // The expected lines without their CR LF, which Report adds.
  Lines board_lines;
  // The total as printed, that is, after any wrap at 16 bits.
  int total;
};

// The whole report as it must appear, byte for byte: three rules frame the column heads and the
// board lines, and every line ends in CR LF, the last one too.
std::string Report(const std::string& title, const Lines& board_lines, int total) {
  std::string text;
  for (const std::string& line : Lines{kFirstLine, title, kRule, kColumns, kRule}) text += line + "\r\n";
  for (const std::string& line : board_lines) text += line + "\r\n";
  return text + kRule + "\r\nProcessed " + std::to_string(total) + " Messages\r\n";
}

// WriteBase has to come first, since the steps after it remove the message list and put the case's
// counters in place. The expected lines and total in the case are not used here.
void WriteReportBase(Scenario& s, const ReportCase& c) {
  s.base.Title("The Example BBS");
  for (const auto& [board, name] : c.boards) s.base.Board(board, name);
  s.WriteBase();
  ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
  s.dir.Write("bbs/TRAFFIC.BBS", Counters(c.counts));
  s.WriteStandardControl();
}

// A board takes 23 columns, the name on the left and the count ending at the right edge, with five
// spaces between boards: 3 * 23 + 2 * 5 = 79. A 22-character name leaves room for one digit; a
// longer entry widens its field and shifts the rest of the line. Only named boards enter the
// total, so the first case gives 12 + 5 + 130 = 147 without board 2's 9. The total has 16 bits:
// 65535 + 3 prints as 2.
TEST(TrafficReportTest, LaysOutNamedBoardsThreeToALine) {
  const std::string name22(22, 'n'), name23(23, 'm'), name18(18, 'e');
  const ReportCase cases[] = {
      {"four named boards, one of them with no count",
       {{1, "General"}, {3, "Local Chat"}, {4, "Programming"}, {7, "Games"}},
       {{1, 12}, {2, 9}, {3, 5}, {4, 130}},
       {"General              12     Local Chat            5     Programming         130", "Games                 0"},
       147},
      {"exactly three boards", {{1, "A"}, {2, "B"}, {3, "C"}}, {{2, 4}},
       {std::string("A") + std::string(21, ' ') + "0     B" + std::string(21, ' ') + "4     C" + std::string(21, ' ') + "0"}, 4},
      {"a fourth opens a second line", {{1, "A"}, {2, "B"}, {3, "C"}, {200, "D"}}, {{200, 1}},
       {std::string("A") + std::string(21, ' ') + "0     B" + std::string(21, ' ') + "0     C" + std::string(21, ' ') + "0",
        std::string("D") + std::string(21, ' ') + "1"},
       1},
      {"no named board", {}, {{5, 100}}, {}, 0},
      {"a 22-character name", {{1, name22}}, {{1, 7}}, {name22 + "7"}, 7},
      {"a 23-character name pushes the line right", {{1, name23}, {2, "X"}}, {{1, 7}, {2, 3}},
       {name23 + "7     X" + std::string(21, ' ') + "3"}, 10},
      {"an 18-character name and a 5-digit count", {{9, name18}}, {{9, 65535}}, {name18 + "65535"}, 65535},
      {"a total past 65535 wraps", {{1, "A"}, {2, "B"}}, {{1, 65535}, {2, 3}},
       {std::string("A") + std::string(17, ' ') + "65535     B" + std::string(21, ' ') + "3"}, 2},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    WriteReportBase(s, c);
    // If the program wrote over the old file without emptying it, the surplus x's would remain
    // after the new report and the comparison would fail.
    s.dir.Write("TRAFFIC.TXT", "an old report that is replaced, and longer than the new one" + std::string(9000, 'x'));
    // The name is given in lower case, while the file and the log line are expected in upper case.
    const BinaryRun run = s.Run({"report", "traffic.txt"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(s.dir.Read("TRAFFIC.TXT"), Report("The Example BBS", c.board_lines, c.total));
    EXPECT_EQ(s.Body(), (Lines{" * Requested Traffic Report : TRAFFIC.TXT"}));
  }
}

TEST(TrafficReportTest, ReportAloneGoesToStandardOutput) {
  Scenario s;
  // Only the boards and counts of this case matter; the expected line and total go straight to
  // Report below.
  const ReportCase c{"", {{1, "General"}}, {{1, 12}}, {}, 0};
  WriteReportBase(s, c);
  const BinaryRun run = s.Run({"REPORT"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, Report("The Example BBS", {"General              12"}, 12));
  // With no file name the request line still ends in the space after the colon.
  EXPECT_EQ(s.Body(), (Lines{" * Requested Traffic Report : "}));
}

// An existing ECHOMAIL.BBS makes the run handle messages even when REPORT was asked for; the
// report and the bare reset happen only without it. Board 1 starts at 5, so its counter tells the
// paths apart: 6 after a counted message, 1 when RESET zeroed it first, 0 after a reset alone, and
// 5 when nothing was counted.
TEST(TrafficReportTest, WhatTheCommandsDoByTheStateOfEchomail) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool echomail;
    Lines body;
    bool report_written;
    int counter_after;  // board 1, which held 5 and has one message listed
  };
  const Case cases[] = {
      {"no command, list present", {}, true, {" % MSG #1, Board #1 * General * Normal Done."}, false, 6},
      {"no command, no list", {}, false, {" * ECHOMAIL.BBS File Missing, Nothing To Do"}, false, 5},
      {"REPORT with a list handles messages and reports nothing", {"REPORT", "R.TXT"}, true,
       {" % MSG #1, Board #1 * General * Normal Done."}, false, 6},
      {"REPORT without a list", {"REPORT", "R.TXT"}, false, {" * Requested Traffic Report : R.TXT"}, true, 5},
      {"RESET with a list counts into zeroed counters", {"RESET"}, true,
       {" % MSG #1, Board #1 * General * Normal Done."}, false, 1},
      {"RESET without a list", {"RESET"}, false, {" * RESET: TRAFFIC.BBS Reset To Zero"}, false, 0},
      {"RESET with a second word does not reset", {"RESET", "ALL"}, false,
       {" * ECHOMAIL.BBS File Missing, Nothing To Do"}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.base.Board(1, "General");
    s.base.Add({.records = {"--- OLD\r"}});
    s.WriteBase();
    if (!c.echomail) ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
    // Two bytes longer than a full file, so that the size afterwards shows whether the file was
    // emptied or updated in place. Board 2 gets no message, so its 9 changes only through a reset.
    s.dir.Write("bbs/TRAFFIC.BBS", Counters({{1, 5}, {2, 9}}, 402));
    s.WriteStandardControl();
    EXPECT_EQ(s.Run(c.arguments).exit_status, 0);
    EXPECT_EQ(s.Body(), c.body);
    EXPECT_EQ(s.dir.Exists("R.TXT"), c.report_written);
    EXPECT_EQ(Counter(s.Traffic(), 1), c.counter_after);
    // Only RESET as the sole word resets; "RESET ALL" must leave the old size and counts.
    const bool reset = c.arguments == std::vector<std::string>{"RESET"};
    EXPECT_EQ(s.Traffic().size(), reset ? layout::kTrafficSize : layout::kTrafficSize + 2) << "a reset empties the file first";
    EXPECT_EQ(Counter(s.Traffic(), 2), reset ? 0 : 9);
  }
}

TEST(TrafficReportTest, AMissingConfigLeavesOnlyTheRequestLine) {
  // TRAFFIC.BBS cannot be missing here: the run creates it before the report.
  for (const char* missing : {"bbs/CONFIG.BBS"}) {
    SCOPED_TRACE(missing);
    Scenario s;
    WriteReportBase(s, ReportCase{"", {{1, "General"}}, {}, {}, 0});
    ::unlink(s.dir.PathOf(missing).c_str());
    const BinaryRun run = s.Run({"REPORT", "R.TXT"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_FALSE(s.dir.Exists("R.TXT"));
    Lines body = s.Body();
    // back() on an empty vector is undefined, so the test has to end here if nothing was logged.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), " * Requested Traffic Report : R.TXT");
  }
}

// The request line is logged before the report file is opened, so it is in the log although the
// run stops with status 3.
TEST(TrafficReportTest, AReportInAMissingDirectoryStopsAfterTheRequestLine) {
  Scenario s;
  WriteReportBase(s, ReportCase{"", {{1, "General"}}, {}, {}, 0});
  const BinaryRun run = s.Run({"REPORT", "NODIR\\R.TXT"});
  EXPECT_EQ(run.exit_status, 3);
  // The 21 characters end just after "at "; what follows is left out of the comparison.
  EXPECT_EQ(run.standard_output.substr(0, 21), "Runtime error 003 at ");
  EXPECT_EQ(s.Body(), (Lines{" * Requested Traffic Report : NODIR\\R.TXT"}));
}

// Of board 5's five messages three count: both rewritten ones and the one whose processing failed.
// The deleted and the unmarked one do not. Board 7 stands at 65535, so one more message wraps it
// to 0.
TEST(TrafficCountersTest, CountedAndUncountedMessages) {
  Scenario s;
  s.base.Add({.board = 5, .records = {"--- OLD\r"}});                  // rewritten
  s.base.Add({.board = 5, .records = {"no tear line\r"}});             // Processing Failed: counted
  s.base.Add({.board = 5, .records = {"--- OLD\r", "--- OLD\r"}});     // rewritten
  s.base.Add({.attributes = 33, .board = 5, .records = {"--- OLD\r"}});  // deleted
  s.base.Add({.attributes = 0, .board = 5, .records = {"--- OLD\r"}});   // unmarked
  s.base.Add({.board = 7, .records = {"--- OLD\r"}});
  s.base.Add({.board = 0, .records = {"--- OLD\r"}});    // no counter
  s.base.Add({.board = 201, .records = {"--- OLD\r"}});  // no counter
  s.WriteBase();
  s.dir.Write("bbs/TRAFFIC.BBS", Counters({{7, 65535}, {200, 0x1234}}));
  s.WriteStandardControl();
  EXPECT_EQ(s.Run().exit_status, 0);
  // Comparing the whole file also shows that boards 0 and 201 changed no other counter and did not
  // lengthen it. Board 200 keeps its value, whose two bytes differ, so swapped bytes would show.
  EXPECT_EQ(s.Traffic(), Counters({{5, 3}, {7, 0}, {200, 0x1234}}));
}

TEST(TrafficCountersTest, TheFileIsCreatedBeforeAnyMessageAndDamageStops) {
  {
    Scenario s;
    // With no message to count, the run must still leave a full file of zeros.
    s.WriteBase();  // an empty list
    s.WriteStandardControl();
    EXPECT_EQ(s.Run().exit_status, 0);
    EXPECT_EQ(s.Traffic(), std::string(layout::kTrafficSize, '\0'));
  }
  struct Case {
    const char* what;
    std::string traffic;
    bool read_only;
    int status;
  };
  // 399 bytes is one short of a full file and stops the run with 100; a full file that may not be
  // written stops it with 5.
  const Case cases[] = {
      {"399 bytes", std::string(399, '\0'), false, 100},
      {"read-only", std::string(layout::kTrafficSize, '\0'), true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.base.Add({.records = {"--- OLD\r"}});
    s.WriteBase();
    s.dir.Write("bbs/TRAFFIC.BBS", c.traffic);
    if (c.read_only) s.dir.MakeReadOnly("bbs/TRAFFIC.BBS");
    s.WriteStandardControl();
    // The one message holds the tear line that would be rewritten, so unchanged texts prove that
    // the run stopped before handling it.
    const std::string texts = s.Texts();
    EXPECT_EQ(s.Run().exit_status, c.status);
    EXPECT_EQ(s.Texts(), texts) << "the counters load before any message is handled";
    EXPECT_EQ(s.Traffic(), c.traffic);
  }
}

}  // namespace
}  // namespace zelpor::testing
