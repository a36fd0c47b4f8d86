/*
 * Runs ReadOptions over tables of argument lists and compares the flags, directories, wait time,
 * faults and tail that come back. The first test covers the flags, -C, prefixes and "--"; the
 * others cover the wording for an ambiguous prefix and the range of --wait. Each row is read
 * afresh with its own tail, so the rows don't depend on one another.
 */
#include "run/options.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(OptionsTest, OptionsAreReadAsGetoptLongReadsThemAndTheRestIsTheTail) {
  struct Case {
    std::vector<std::string> arguments;
    // Written in the order h, V, u, n, q, because the loop below builds its string that way
    // whatever the order of the words; "--dry --he --vers --un --q" therefore expects "hVunq".
    std::string set;  // h help, V version, u undo, n dry run, q quiet
    std::vector<std::string> directories;
    std::string unknown;
    bool invalid;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {{}, "", {}, "", false, {}},
      {{"REPORT", "X"}, "", {}, "", false, {"REPORT", "X"}},
      {{"-h"}, "h", {}, "", false, {}},
      {{"--help"}, "h", {}, "", false, {}},
      {{"-?"}, "h", {}, "", false, {}},
      {{"/?"}, "h", {}, "", false, {}},
      {{"/?", "x"}, "", {}, "", false, {"/?", "x"}},
      {{"-V"}, "V", {}, "", false, {}},
      {{"--version"}, "V", {}, "", false, {}},
      {{"--undo"}, "u", {}, "", false, {}},
      {{"--frobnicate", "-x"}, "", {}, "--frobnicate", false, {}},
      {{"-v"}, "", {}, "-v", false, {}},
      {{"RESET", "-h"}, "h", {}, "", false, {"RESET"}},
      {{"RESET", "--dry-run"}, "n", {}, "", false, {"RESET"}},
      {{"REPORT", "-n", "week.txt"}, "n", {}, "", false, {"REPORT", "week.txt"}},
      {{"--undo", "REPORT"}, "u", {}, "", false, {"REPORT"}},
      {{"-n", "-q", "RESET"}, "nq", {}, "", false, {"RESET"}},
      {{"-nq", "RESET"}, "nq", {}, "", false, {"RESET"}},
      {{"REPORT", "--", "-N"}, "", {}, "", false, {"REPORT", "-N"}},
      {{"--", "--help"}, "", {}, "", false, {"--help"}},
      {{"-C", "/srv/bbs"}, "", {"/srv/bbs"}, "", false, {}},
      {{"-C/srv/bbs", "RESET"}, "", {"/srv/bbs"}, "", false, {"RESET"}},
      {{"--directory=/srv/bbs"}, "", {"/srv/bbs"}, "", false, {}},
      {{"--directory", "/srv/bbs"}, "", {"/srv/bbs"}, "", false, {}},
      {{"-nC", "bbs"}, "n", {"bbs"}, "", false, {}},
      {{"-C"}, "", {}, "", true, {}},
      {{"--help=yes"}, "", {}, "", true, {}},
      {{"-nx"}, "n", {}, "-x", false, {}},
      {{"-"}, "", {}, "", false, {"-"}},
      // Each -C is kept, in its order: the run takes each from the one before.
      {{"-C", "a", "-Cb", "--directory=/c"}, "", {"a", "b", "/c"}, "", false, {}},
      // A long option by a prefix that names it alone.
      {{"--dry", "--he", "--vers", "--un", "--q"}, "hVunq", {}, "", false, {}},
      {{"--di", "bbs", "--wa=5"}, "", {"bbs"}, "", false, {}},
      {{"--h=1"}, "", {}, "", true, {}},
      {{"--d"}, "", {}, "", true, {}},
      {{"--"}, "", {}, "", false, {}},
      {{"--x"}, "", {}, "--x", false, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    // Names the row in a failure message; the brackets show where each word begins and ends.
    SCOPED_TRACE(shown);
    std::vector<std::string> tail;
    const Options options = ReadOptions(c.arguments, &tail);
    std::string set;
    if (options.help) set += "h";
    if (options.version) set += "V";
    if (options.undo) set += "u";
    if (options.dry_run) set += "n";
    if (options.quiet) set += "q";
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(options.directories, c.directories);
    EXPECT_EQ(options.unknown, c.unknown);
    // The table tells only whether there is a fault; the message itself is printed when the two
    // disagree.
    EXPECT_EQ(!options.invalid.empty(), c.invalid) << options.invalid;
    EXPECT_EQ(tail, c.tail);
  }
}

TEST(OptionsTest, AnAmbiguousPrefixNamesTheOptionsItMayBe) {
  std::vector<std::string> tail;
  // The names come in the order of the option table, not of the alphabet, so moving an entry there
  // changes this text. The whole message is compared, which pins its wording too.
  EXPECT_EQ(ReadOptions({"--d", "x"}, &tail).invalid, "--d is ambiguous: it may be --dry-run --directory");
}

TEST(OptionsTest, WaitTakesAWholeNumberOfSeconds) {
  struct Case {
    std::vector<std::string> arguments;
    int seconds;
    bool invalid;
    std::vector<std::string> tail;
  };
  // 86400 and 86401 stand on either side of the limit: both have five digits, so it is the final
  // comparison that parts them. "-1" and "ten" fail at their first character, which is no digit,
  // and "--wait=" fails as an empty value. The last row has no next word to take.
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
    // A refused value reads as 0, just as "--wait=0" does, so only the check of invalid tells the
    // two apart.
    EXPECT_EQ(options.wait_seconds, c.seconds);
    EXPECT_EQ(!options.invalid.empty(), c.invalid) << options.invalid;
    EXPECT_EQ(tail, c.tail);
  }
}

}  // namespace
}  // namespace zelpor
