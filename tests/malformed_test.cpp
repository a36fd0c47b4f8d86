// Malformed files, made by changing bytes of a good base from outside: each
// gives a clear stop with its number, or a handled outcome, never a crash.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include <functional>

#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// Two listed messages, the second in the last records of MSGTXT.BBS and the
// last header of MSGHDR.BBS.
void GoodBase(Scenario& s) {
  // Message 1 takes record 0 of MSGTXT.BBS and message 2 takes records 1 and 2, so the cases can
  // damage the second without reaching the first. The 38 N's let the name checks below see where a
  // name is cut.
  s.base.Board(1, "General").Board(2, std::string(38, 'N'));
  s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  // The first record is filled to 255 characters, so the tear line starts in the second record and
  // this message depends on both.
  s.base.Add({.number = 2, .board = 2, .records = {std::string(255, 'x'), "--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.WriteBase();
  s.WriteStandardControl();
  // The counters start at zero, so that a 1 found in the file after the run was put there by that
  // run.
  s.dir.Write("bbs/TRAFFIC.BBS", std::string(layout::kTrafficSize, '\0'));
}

// A negative delta cuts bytes off the end and a positive one adds that many z's. The sum is taken
// as a signed number, and the file must hold at least as many bytes as are cut, or the cast back
// would ask for a huge size.
void Resize(Scenario& s, const std::string& name, long delta) {
  std::string bytes = s.dir.Read(name);
  bytes.resize(static_cast<std::size_t>(static_cast<long>(bytes.size()) + delta), 'z');
  s.dir.Write(name, bytes);
}

// The offset must lie inside the file, as it is not checked here. Values run from 0 to 255, the
// range of a length byte or a board number.
void PutByte(Scenario& s, const std::string& name, std::size_t offset, int value) {
  std::string bytes = s.dir.Read(name);
  bytes[offset] = static_cast<char>(value);
  s.dir.Write(name, bytes);
}

// Changes two bytes in place and keeps the file's size, so a case tests a wrong value alone and
// not also a wrong length. The largest value that fits is 65535.
void PutU16(Scenario& s, const std::string& name, std::size_t offset, unsigned value) {
  std::string bytes = s.dir.Read(name);
  PutU16At(bytes, offset, static_cast<std::uint16_t>(value));
  s.dir.Write(name, bytes);
}

// Line i of the last block's body, or "" when there is none.
std::string BodyLine(const Scenario& s, std::size_t i) {
  // An empty string for a line that is not there lets a check fail with a readable difference
  // instead of reading past the end of the body.
  const Lines body = s.Body();
  return i < body.size() ? body[i] : std::string();
}

// One row of the table. The damage is done to a base already on disk; a status other than 0 also
// selects the checks for a stop, and 0 those for a completed run. The row's own check, if it has
// one, comes after these.
struct Case {
  const char* what;
  std::function<void(Scenario&)> damage;
  int status;
  std::function<void(const Scenario&)> check = nullptr;
};

TEST(MalformedFilesTest, EachGivesAStopOrAHandledOutcome) {
  // The 1,048,576 spaces put the words Find_String far out on the same line. Were that tail read
  // as a line of its own, it would replace the search text, and no message would match.
  const std::string mb_line = "Replace_String --- NEW 2.0" + std::string(1 << 20, ' ') + "Find_String not seen";
  const Case cases[] = {
      {"MSGHDR.BBS empty", [](Scenario& s) { s.dir.Write("bbs/MSGHDR.BBS", ""); }, 100},
      {"MSGHDR.BBS one byte short", [](Scenario& s) { Resize(s, "bbs/MSGHDR.BBS", -1); }, 100},
      {"MSGHDR.BBS one byte long", [](Scenario& s) { Resize(s, "bbs/MSGHDR.BBS", 1); }, 0},
      {"MSGTXT.BBS empty", [](Scenario& s) { s.dir.Write("bbs/MSGTXT.BBS", ""); }, 100},
      {"MSGTXT.BBS one byte short", [](Scenario& s) { Resize(s, "bbs/MSGTXT.BBS", -1); }, 100,
       [](const Scenario& s) {
         // The missing byte belongs to record 2, the end of message 2. Message 1 lies whole in
         // record 0, so it is finished and logged before the stop.
         EXPECT_EQ(s.Body(), Lines{" % MSG #1, Board #1 * General * Normal Done."}) << "the message ahead of the stop";
       }},
      {"MSGTXT.BBS one byte long", [](Scenario& s) { Resize(s, "bbs/MSGTXT.BBS", 1); }, 0},
      {"ECHOMAIL.BBS empty", [](Scenario& s) { s.dir.Write("bbs/ECHOMAIL.BBS", ""); }, 0,
       [](const Scenario& s) { EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), 0)); }},
      {"ECHOMAIL.BBS one byte short", [](Scenario& s) { Resize(s, "bbs/ECHOMAIL.BBS", -1); }, 100,
       [](const Scenario& s) { EXPECT_EQ(s.Body(), Lines{}) << "no message before the whole list is loaded"; }},
      {"ECHOMAIL.BBS one byte long", [](Scenario& s) { Resize(s, "bbs/ECHOMAIL.BBS", 1); }, 100},
      {"CONFIG.BBS empty", [](Scenario& s) { s.dir.Write("bbs/CONFIG.BBS", ""); }, 100},
      {"CONFIG.BBS one byte short", [](Scenario& s) { Resize(s, "bbs/CONFIG.BBS", -1); }, 100},
      {"CONFIG.BBS one byte long", [](Scenario& s) { Resize(s, "bbs/CONFIG.BBS", 1); }, 0},
      {"TRAFFIC.BBS empty", [](Scenario& s) { s.dir.Write("bbs/TRAFFIC.BBS", ""); }, 100},
      {"TRAFFIC.BBS one byte short", [](Scenario& s) { Resize(s, "bbs/TRAFFIC.BBS", -1); }, 100},
      {"TRAFFIC.BBS one byte long", [](Scenario& s) { Resize(s, "bbs/TRAFFIC.BBS", 1); }, 0,
       [](const Scenario& s) { EXPECT_EQ(s.Traffic().substr(layout::kTrafficSize), "z"); }},
      {"ZELPOR.CTL empty", [](Scenario& s) { s.dir.Write("ZELPOR.CTL", ""); }, 0,
       [](const Scenario& s) { EXPECT_EQ(s.Body().back(), " * ECHOMAIL.BBS File Missing, Nothing To Do"); }},
      {"a list entry of 65535", [](Scenario& s) { PutU16(s, "bbs/ECHOMAIL.BBS", 2, 65535); }, 100},
      {"a list entry past the end of MSGHDR.BBS", [](Scenario& s) { PutU16(s, "bbs/ECHOMAIL.BBS", 0, 2); }, 100},
      {"text records past the end of MSGTXT.BBS", [](Scenario& s) { PutU16(s, "bbs/MSGHDR.BBS", layout::kFirstBlock, 300); }, 100},
      {"BlockCount 0", [](Scenario& s) { PutU16(s, "bbs/MSGHDR.BBS", layout::kBlockCount, 0); }, 0,
       [](const Scenario& s) {
         // With no records there is no text to search, so the message is logged as failed, but
         // board 1's counter, at the start of TRAFFIC.BBS, still goes up.
         EXPECT_EQ(BodyLine(s, 0), " ! MSG #1, Board #1 * General * Processing Failed");
         EXPECT_EQ(s.Traffic()[0], 1) << "counted";
       }},
      {"FirstBlock 65535 with two records", [](Scenario& s) {
         // Adding kHeaderSize picks the second message's header. Its last record would be 65535 +
         // 1 = 65536, which does not fit in 16 bits, and a sum that wrapped would point at record
         // 0. The next case, 65534, ends at 65535, which fits, and is expected to stop.
         PutU16(s, "bbs/MSGHDR.BBS", layout::kHeaderSize + layout::kFirstBlock, 65535);
       }, 0,
       [](const Scenario& s) {
         EXPECT_EQ(BodyLine(s, 1), " ! MSG #2, Board #2 * " + std::string(38, 'N') + " * Processing Failed");
         EXPECT_EQ(RecordText(s.Texts(), 0), "Hi.\r--- NEW 2.0\r * Origin: Home (1:2/3)\r")
             << "record 0 belongs to the first message, and only its own rewrite touched it";
       }},
      {"FirstBlock 65534 with two records", [](Scenario& s) { PutU16(s, "bbs/MSGHDR.BBS", layout::kHeaderSize + layout::kFirstBlock, 65534); }, 100},
      {"board 0", [](Scenario& s) { PutByte(s, "bbs/MSGHDR.BBS", layout::kBoard, 0); }, 0,
       [](const Scenario& s) {
         // A board number outside the named ones leaves the name empty, hence the two spaces
         // between the stars. The message itself is still rewritten.
         EXPECT_EQ(BodyLine(s, 0), " % MSG #1, Board #0 *  * Normal Done.");
         // Each board has two bytes, board 1 at offset 0 and board 2 at offset 2. The single 1 at
         // offset 2 is message 2's; board 0 adds to no counter.
         EXPECT_EQ(s.Traffic(), std::string(2, '\0') + std::string(1, '\1') + std::string(397, '\0'));
       }},
      {"board 201", [](Scenario& s) { PutByte(s, "bbs/MSGHDR.BBS", layout::kBoard, 201); }, 0,
       [](const Scenario& s) { EXPECT_EQ(BodyLine(s, 0), " % MSG #1, Board #201 *  * Normal Done."); }},
      {"board 255", [](Scenario& s) { PutByte(s, "bbs/MSGHDR.BBS", layout::kBoard, 255); }, 0,
       [](const Scenario& s) { EXPECT_EQ(BodyLine(s, 0), " % MSG #1, Board #255 *  * Normal Done."); }},
      {"a board name's length byte of 39", [](Scenario& s) { PutByte(s, "bbs/CONFIG.BBS", layout::BoardName(2), 39); }, 0,
       [](const Scenario& s) { EXPECT_EQ(BodyLine(s, 1), " % MSG #2, Board #2 * " + std::string(38, 'N') + " * Normal Done."); }},
      {"board 200's name with a length byte of 255", [](Scenario& s) {
         // Message 2 is moved to board 200 so that the damaged name is the one the log has to
         // print.
         PutByte(s, "bbs/MSGHDR.BBS", layout::kHeaderSize + layout::kBoard, 200);
         PutByte(s, "bbs/CONFIG.BBS", layout::BoardName(200), 255);
       }, 0,
       [](const Scenario& s) {
         // Only the start and the length of the line are compared, not the name's characters. The
         // 15 at the end is the length of " * Normal Done.", so a length byte of 255 must be cut
         // to 38.
         EXPECT_EQ(BodyLine(s, 1).substr(0, 24), " % MSG #2, Board #200 * ");
         EXPECT_EQ(BodyLine(s, 1).size(), 24u + 38u + 15u) << "38 characters, the slot's last byte the record's last";
       }},
      {"a binary ZELPOR.CTL with NUL bytes in the values and no line end",
       [](Scenario& s) {
         // The length 51 is passed because a string made from the literal alone would end at the
         // first NUL. The literal is split after \x01 because the F of Find_String is a
         // hexadecimal digit and would be read as part of the escape.
         s.dir.Write("ZELPOR.CTL", std::string("QuickBBS_Path bbs\r\0\xFF\x01" "Find_String\0\x01\0Replace_String \0", 51));
       },
       0,
       [](const Scenario& s) {
         EXPECT_EQ(BodyLine(s, 0), " ! MSG #1, Board #1 * General * Processing Failed");
         EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), 2));
       }},
      // A name is cut at a NUL byte, as DOS names are: this path names the
      // directory bbs itself, and TRAFFIC.BBS there is that directory.
      {"a binary ZELPOR.CTL with a NUL byte in the path",
       [](Scenario& s) { s.dir.Write("ZELPOR.CTL", std::string("\0\xFF\x01QuickBBS_Pathbbs\0Find_String\0\0", 34)); }, 5},
      {"a control-file line of a megabyte",
       [&](Scenario& s) {
         // The path comes last on purpose: a reader that lost its place in the long line would not
         // learn where the base is, and message 1 could not be logged as done.
         s.dir.Write("ZELPOR.CTL", "Find_String --- OLD\r\n" + mb_line + "\r\nQuickBBS_Path bbs\r\n");
       },
       0,
       [](const Scenario& s) {
         EXPECT_EQ(BodyLine(s, 0), " % MSG #1, Board #1 * General * Normal Done.") << "the next line is read as usual";
       }},
  };
  // Each case gets its own directory and a new good base, so no damage carries over. The base has
  // to be written before the damage, which edits files that exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    GoodBase(s);
    c.damage(s);
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, c.status) << run.standard_output;
    if (c.status != 0) {
      EXPECT_EQ(run.standard_output.substr(0, 14), "Runtime error ");
      // The closing line belongs to a completed run, so after a stop the log must not have one.
      EXPECT_EQ(LastLineStartingWith(s.Log(), "*End"), "");
      // One line of reason, naming a file and the number.
      EXPECT_EQ(run.standard_error.rfind("zelpor: ", 0), 0u);
      // The line end is part of the searched text, so the number has to close the line, as in
      // "(error 100)".
      EXPECT_NE(run.standard_error.find("(error " + std::to_string(c.status) + ")\n"), std::string::npos)
          << run.standard_error;
    } else {
      EXPECT_EQ(run.standard_output, "");
      // A completed run may warn that it did nothing useful, and says nothing else.
      std::istringstream lines(run.standard_error);
      // With nothing on standard error the loop does not run, and that passes too.
      for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("zelpor: warning: ", 0), 0u) << line;
    }
    // The default is an empty function, and calling one throws, so it is tested first.
    if (c.check) c.check(s);
  }
}

}  // namespace
}  // namespace zelpor::testing
