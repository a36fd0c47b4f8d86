#include "run/options.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(OptionsTest, LeadingWordsWithADashAreOptionsAndTheRestIsTheTail) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
    bool undo;
    std::string unknown;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {{}, false, false, false, "", {}},
      {{"REPORT", "X"}, false, false, false, "", {"REPORT", "X"}},
      {{"-h"}, true, false, false, "", {}},
      {{"--help"}, true, false, false, "", {}},
      {{"-?"}, true, false, false, "", {}},
      {{"/?"}, true, false, false, "", {}},
      {{"/?", "x"}, false, false, false, "", {"/?", "x"}},
      {{"-V"}, false, true, false, "", {}},
      {{"--version"}, false, true, false, "", {}},
      {{"--undo"}, false, false, true, "", {}},
      {{"--frobnicate", "-x"}, false, false, false, "--frobnicate", {}},
      {{"-v"}, false, false, false, "-v", {}},
      {{"RESET", "-h"}, false, false, false, "", {"RESET", "-h"}},
      {{"--undo", "REPORT"}, false, false, true, "", {"REPORT"}},
      {{"-n", "-q", "RESET"}, false, false, false, "", {"RESET"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> tail;
    const Options options = ReadOptions(c.arguments, &tail);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.undo, c.undo);
    EXPECT_EQ(options.unknown, c.unknown);
    EXPECT_EQ(tail, c.tail);
  }
}

}  // namespace
}  // namespace zelpor
