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

TEST(OptionsTest, WaitTakesAWholeNumberOfSeconds) {
  struct Case {
    std::vector<std::string> arguments;
    int seconds;
    bool invalid;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {{"--wait=30"}, 30, false, {}},
      {{"--wait", "5", "RESET"}, 5, false, {"RESET"}},
      {{"--wait=0"}, 0, false, {}},
      {{"--wait=86400"}, 86400, false, {}},
      {{"--wait=86401"}, 0, true, {}},
      {{"--wait=-1"}, 0, true, {}},
      {{"--wait=ten"}, 0, true, {}},
      {{"--wait="}, 0, true, {}},
      {{"--wait"}, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    std::vector<std::string> tail;
    const Options options = ReadOptions(c.arguments, &tail);
    EXPECT_EQ(options.wait_seconds, c.seconds);
    EXPECT_EQ(!options.invalid.empty(), c.invalid) << options.invalid;
    EXPECT_EQ(tail, c.tail);
  }
}

}  // namespace
}  // namespace zelpor
