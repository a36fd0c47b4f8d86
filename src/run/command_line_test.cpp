/*
 * Runs ReadCommandLine over a table of argument lists and compares the mode, the report file name
 * and the markers lit. The expected results also fix the limits: letter case is ignored, a word
 * must match in full, and three words are no command even when the first is REPORT.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "testing/marker_log.h"

namespace zelpor {
namespace {

TEST(CommandLineTest, EveryKindOfCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    RunMode mode;
    const char* report_file_name;
    bool process_lit;
  };
  // 35 characters, five more than a String30 holds; the expected name has 30.
  const std::string long_name(35, 'r');
  const Case cases[] = {
      {{}, RunMode::kNone, "", false},
      {{"REPORT"}, RunMode::kReport, "", false},
      {{"report"}, RunMode::kReport, "", false},
      {{"Reset"}, RunMode::kReset, "", false},
      {{"other"}, RunMode::kNone, "", false},
      {{"REPORTS"}, RunMode::kNone, "", false},
      {{"rePort", "traffic.txt"}, RunMode::kReport, "TRAFFIC.TXT", false},
      {{"REPORT", long_name}, RunMode::kReport, "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR", false},
      {{"RESET", "now"}, RunMode::kNone, "", true},
      {{"other", "words"}, RunMode::kNone, "", true},
      {{"REPORT", "a", "b"}, RunMode::kNone, "", false},
      // The shell's quoting does not matter: the tail is split at every blank.
      {{"REPORT out.txt"}, RunMode::kReport, "OUT.TXT", false},
      {{"  reset\t"}, RunMode::kReset, "", false},
      {{"REPORT", "\xe4x.txt"}, RunMode::kReport, "\xe4X.TXT", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets show where each argument begins and ends, so one argument with a blank inside can
    // be told from two.
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    testing::MarkerLog markers;
    const Command command = ReadCommandLine(c.arguments, markers);
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.report_file_name.ToString(), c.report_file_name);
    // Only two words with a wrong first one light Process; one unknown word or three words leave
    // the log empty.
    EXPECT_EQ(markers.Describe(), c.process_lit ? "+Process" : "");
  }
}

}  // namespace
}  // namespace zelpor
