// The sample base that the README's first command runs on.
#include <gtest/gtest.h>

#include <map>

#include "sample/sample_base.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

TEST(SampleBaseTest, EveryOutcomeOccursAndOnlyTheTearLinesChange) {
  Scenario s;
  const sample::BaseBuilder base = sample::SampleBase();
  base.WriteTo(s.dir.PathOf("bbs"));
  s.dir.Write("ZELPOR.CTL", sample::SampleControlFile());
  const BinaryRun run = s.Run();
  ASSERT_EQ(run.exit_status, 0);
  std::map<std::string, int> outcomes;
  for (const std::string& line : s.Body()) ++outcomes[line.substr(line.rfind(" * ") + 3)];
  for (const char* outcome : {"Normal Done.", "Normal-Shifted Done", "Complex Done.", "Complex-Shifted Done.",
                              "Processing Failed", "Message Was Deleted", "Tearline Was Not Found"}) {
    EXPECT_GE(outcomes[outcome], 1) << outcome;
  }
  std::string before = base.Texts();
  std::string after = s.Texts();
  // Every rewritten message now carries the new tear line, and nothing else moved.
  std::size_t replaced = 0;
  for (std::size_t at = 0; (at = after.find(sample::kSampleReplaceString, at)) != std::string::npos; ++at) ++replaced;
  EXPECT_EQ(replaced, 7u);
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
}  // namespace zelpor::testing
