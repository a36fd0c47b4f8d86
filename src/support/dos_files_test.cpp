/*
 * Checks the name rules, the existence test and the stop of DosFiles against real files in a
 * temporary directory, reached through a fake host. The host captures standard output and can
 * raise a console break at a chosen point. StopNumber runs a piece of code and gives the number it
 * stopped with, or 0 when it ran to its end.
 */
#include "support/dos_files.h"

#include <gtest/gtest.h>

#include "testing/fake_host.h"
#include "support/record_file.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::StopNumber;
using testing::TempDir;

class DosFilesTest : public ::testing::Test {
 protected:
  // The order of these members counts: the host is built from the directory's path and dos from
  // the host, and they are destroyed in reverse.
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};

  // Folds path and error into one string, so a table can expect either; a missing directory reads
  // "error 3".
  std::string Resolved(const std::string& name) {
    std::string path;
    const int error = dos.Resolve(Text(name), &path);
    return error == 0 ? path : "error " + std::to_string(error);
  }
};

TEST_F(DosFilesTest, NamesAreMatchedWithoutRegardToCaseOneComponentAtATime) {
  dir.Write("Bbs/MsgHdr.Bbs", "x");
  // A longer name with the same beginning, to show that a whole component must match and not just
  // its start.
  dir.Write("Bbs/msghdr.bbs.old", "x");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Bbs/MsgHdr.Bbs", "Bbs/MsgHdr.Bbs"},
      {"BBS\\MSGHDR.BBS", "Bbs/MsgHdr.Bbs"},   // backslash separates, case folds
      {"bbs/msghdr.bbs", "Bbs/MsgHdr.Bbs"},
      {"BBS\\NEW.BBS", "Bbs/NEW.BBS"},         // a missing last component keeps its name
      {"NODIR\\MSGHDR.BBS", "error 3"},        // a missing directory part
      {"Bbs/MsgHdr.Bbs/X", "error 3"},         // a file used as a directory
      {"C:\\BBS\\X", "error 3"},               // a drive prefix is part of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Resolved(c.name), c.expected);
  }
}

TEST_F(DosFilesTest, AnExactMatchWinsOverOneInOtherCase) {
  // Needs a file system that tells case apart; otherwise the second write would land in the first
  // file.
  dir.Write("log.txt", "lower");
  dir.Write("LOG.TXT", "upper");
  EXPECT_EQ(Resolved("LOG.TXT"), "LOG.TXT");
  EXPECT_EQ(Resolved("log.txt"), "log.txt");
  EXPECT_EQ(Resolved("Log.Txt"), "LOG.TXT") << "the first in name order";
}

TEST_F(DosFilesTest, AbsoluteNamesWithBackslashesReachTheFile) {
  dir.Write("base/CONFIG.BBS", "x");
  const std::string name = dir.path() + "\\base\\config.bbs";
  EXPECT_EQ(Resolved(name), dir.path() + "/base/CONFIG.BBS");
}

// "M?.BBS" finds nothing because ? takes exactly one character, and MSGTXT.BBS has five between
// the M and the dot.
TEST_F(DosFilesTest, FileExistsCountsEveryKindOfEntryAndTakesWildcards) {
  dir.Write("MSGTXT.BBS", "x");
  dir.MakeDirectory("TRAFFIC.BBS");
  dir.Write("ro.bbs", "x");
  dir.MakeReadOnly("ro.bbs");
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"MSGTXT.BBS", true},  {"msgtxt.bbs", true},  {"TRAFFIC.BBS", true}, {"RO.BBS", true},
      {"MSG*.BBS", true},    {"msgt?t.*", true},    {"*.XYZ", false},      {"M?.BBS", false},
      {"NONE.BBS", false},   {"NODIR\\X", false},   {"NODIR\\*", false},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos.FileExists(Text(c.name)), c.exists);
  }
}

TEST_F(DosFilesTest, ANameOf80CharactersIsTestedAndOpenedUnderItsFirst79) {
  const std::string name79(79, 'n');
  dir.Write(name79, "record");
  // No file has this name of 80 characters, so finding one shows that the name was cut to 79.
  const std::string name80 = name79 + "X";
  EXPECT_TRUE(dos.FileExists(Text(name80)));
  RecordFile file(dos);
  file.Name(Text(name80));
  // The record size of 6 is the length of "record", so one Read fetches the whole file.
  EXPECT_EQ(StopNumber([&] { file.Open(6); }), 0);
  std::uint8_t bytes[6];
  file.Read(bytes);
  EXPECT_EQ(std::string(bytes, bytes + 6), "record");
}

TEST(StopMessageTest, HasThreeDigitsAndAFixedLocation) {
  const auto here = CodeLocation::Here();
  const std::string message = StopMessage(5, here);
  // 18 characters up to the number and its space, 3 for "at ", 9 for the location and 3 for the
  // dot and line end make 33.
  ASSERT_EQ(message.size(), 33u);
  EXPECT_EQ(message.substr(0, 18), "Runtime error 005 ");
  EXPECT_EQ(message.substr(18, 3), "at ");
  EXPECT_TRUE(std::all_of(message.begin() + 21, message.begin() + 30,
                          [](char c) { return c == ':' || std::isdigit(c) || (c >= 'A' && c <= 'F'); }));
  EXPECT_EQ(message.substr(25, 1), ":");
  EXPECT_EQ(message.substr(30), ".\r\n");
  EXPECT_EQ(message, StopMessage(5, here)) << "the same place gives the same location";
  // The second location is in the same file but on another line, so only the half after the colon
  // differs.
  EXPECT_NE(message.substr(21, 9), StopMessage(5, CodeLocation::Here()).substr(21, 9));
}

TEST_F(DosFilesTest, TheStopWritesItsLineToStandardOutputAndCarriesTheNumber) {
  EXPECT_EQ(StopNumber([&] { dos.RuntimeErrorStop(100); }), 100);
  EXPECT_EQ(host.standard_output.substr(0, 18), "Runtime error 100 ");
}

TEST_F(DosFilesTest, AConsoleBreakStopsAtTheNextCheckOutsideAMustCompleteSection) {
  host.BreakAt(1);
  RecordFile file(dos);
  file.Name(Text("NEW.BBS"));
  // The section lasts until the lambda ends, so both the create and the write run inside it.
  int stopped = StopNumber([&] {
    MustComplete section(dos);
    file.Create(4);  // the break arrives at this open
    file.Write("abcd");
  });
  EXPECT_EQ(stopped, 0) << "inside the section the break waits";
  EXPECT_EQ(dir.Read("NEW.BBS"), "abcd");
  // The break is still pending once the section is over, so the first check outside it stops with
  // 255.
  EXPECT_EQ(StopNumber([&] { dos.CheckIo(); }), 255);
  EXPECT_EQ(host.standard_output, "") << "a break prints nothing";
}

}  // namespace
}  // namespace zelpor
