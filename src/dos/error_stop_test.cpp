/*
 * These tests pin the stop's visible output: the stop line on standard output, the reason on
 * standard error and the number carried out. StopNumber runs a piece of code and gives the number
 * it stopped with, or 0 when it ran to its end. Output is read back from the fake host's strings,
 * so each expected text is compared byte for byte.
 */
#include "dos/error_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "dos/dos_files.h"
#include "dos/record_file.h"
#include "testing/fake_host.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::StopNumber;
using testing::TempDir;

class ErrorStopTest : public ::testing::Test {
 protected:
  // The order matters: the host is built on the directory's path and the DOS layer on the host,
  // and they are destroyed in reverse.
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};
};

TEST(StopMessageTest, HasThreeDigitsAndAFixedLocation) {
  const auto here = CodeLocation::Here();
  const std::string message = StopMessage(5, here);
  // 14 characters for "Runtime error ", 3 digits, 4 for " at ", 9 for XXXX:YYYY, then the full
  // stop, CR and LF make 33.
  ASSERT_EQ(message.size(), 33u);
  EXPECT_EQ(message.substr(0, 18), "Runtime error 005 ");
  EXPECT_EQ(message.substr(18, 3), "at ");
  EXPECT_TRUE(std::all_of(message.begin() + 21, message.begin() + 30,
                          [](char c) { return c == ':' || std::isdigit(c) || (c >= 'A' && c <= 'F'); }));
  EXPECT_EQ(message.substr(25, 1), ":");
  EXPECT_EQ(message.substr(30), ".\r\n");
  EXPECT_EQ(message, StopMessage(5, here)) << "the same place gives the same location";
  // This Here() stands on a later line, so the half after the colon differs while the file's half
  // stays the same.
  EXPECT_NE(message.substr(21, 9), StopMessage(5, CodeLocation::Here()).substr(21, 9));
}

// A line on standard error is broken at words only where standard error is
// the terminal: a run at a terminal with 2>file writes whole lines there.
TEST_F(ErrorStopTest, StandardErrorIsBrokenAtWordsOnlyOnTheTerminal) {
  const std::string line = "zelpor: warning: a line longer than the forty columns of this terminal\n";
  for (const bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal ? "standard error the terminal" : "standard error a file, the run at a terminal");
    FakeHost at_terminal(dir.path());
    at_terminal.has_terminal = true;
    at_terminal.terminal_columns = 40;
    at_terminal.standard_error_is_terminal = on_terminal;
    WriteStandardError(at_terminal, line);
    // "zelpor: warning: a line longer than the" takes 39 of the 40 columns, so "forty" starts the
    // next line.
    EXPECT_EQ(at_terminal.standard_error,
              on_terminal ? "zelpor: warning: a line longer than the\nforty columns of this terminal\n" : line);
  }
}

TEST_F(ErrorStopTest, TheStopWritesItsLineToStandardOutputAndCarriesTheNumber) {
  // No Fail came before, so there is no reason to tell and the number alone makes the message.
  EXPECT_EQ(StopNumber([&] { dos.RuntimeErrorStop(100); }), 100);
  EXPECT_EQ(host.standard_output.substr(0, 18), "Runtime error 100 ");
}

TEST_F(ErrorStopTest, AConsoleBreakStopsAtTheNextCheckOutsideAMustCompleteSection) {
  host.BreakAt(1);
  RecordFile file(dos);
  file.Name(Text("NEW.BBS"));
  int stopped = StopNumber([&] {
    // The section's destructor only lowers the depth and checks nothing, so the break is still
    // pending when the lambda returns.
    MustComplete section(dos);
    file.CreateNew(4);  // the break arrives at this open
    file.Write("abcd");
  });
  EXPECT_EQ(stopped, 0) << "inside the section the break waits";
  EXPECT_EQ(dir.Read("NEW.BBS"), "abcd");
  EXPECT_EQ(StopNumber([&] { dos.CheckIo(); }), 255);
  EXPECT_EQ(host.standard_output, "") << "a break prints nothing";
}

TEST_F(ErrorStopTest, AStopNamesTheFileAndWhereItWasFoundWhenThatSaysMore) {
  struct Case {
    const char* name;
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {"bbs\\CONFIG.BBS", "bbs/config.bbs", "zelpor: CONFIG.BBS (bbs/config.bbs): cannot open: access denied (error 5)\n"},
      {"ZELPOR.LOG", "ZELPOR.LOG", "zelpor: ZELPOR.LOG: cannot open: access denied (error 5)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stop keeps the first reason it was given, so a shared DosFiles would repeat the first
    // case's words in the second.
    FakeHost its_host(dir.path());
    DosFiles its_dos(its_host);
    EXPECT_EQ(StopNumber([&] { its_dos.StopOn(5, "open", c.name, c.path); }), 5);
    EXPECT_EQ(its_host.standard_error, c.reason);
  }
}

}  // namespace
}  // namespace zelpor
