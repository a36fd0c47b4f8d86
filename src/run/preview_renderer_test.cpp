// What the preview shows waits in a scratch file beyond a bound, and the
// sysop sees the same bytes whether it could have one or not.
#include "run/preview_renderer.h"

#include <gtest/gtest.h>

#include "run/program.h"
#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

// A preview of messages enough that what it shows passes the bound.
std::string PreviewWith(void (*set)(testing::FakeHost&), int* scratches) {
  testing::TempDir dir;
  sample::BaseBuilder base;
  base.Board(1, "General");
  for (int n = 1; n <= 4000; ++n)
    base.Add({.number = static_cast<std::int16_t>(n), .board = 1,
              .records = {"Message " + std::to_string(n) + "\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  base.WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", "QuickBBS_Path bbs\r\nFind_String --- OLD\r\nReplace_String --- NEW 2.0\r\n");
  testing::FakeHost host(dir.path());
  set(host);
  EXPECT_EQ(RunZelpor(host, {"--dry-run"}), 0) << host.standard_error;
  *scratches = host.scratches_opened;
  EXPECT_FALSE(dir.Exists("bbs/ZELPOR.UND")) << "the preview writes nothing";
  return host.standard_output;
}

TEST(PreviewRendererTest, WhatIsShownWaitsInAScratchFileBeyondItsBound) {
  int scratches = 0;
  const std::string in_memory = PreviewWith([](testing::FakeHost& h) { h.scratch_error = EROFS; }, &scratches);
  ASSERT_GT(in_memory.size(), 2 * PreviewRenderer::kHeldInMemory);
  EXPECT_EQ(scratches, 0);
  EXPECT_NE(in_memory.find("In all: 4000 would be rewritten"), std::string::npos);
  struct Case {
    const char* what;
    void (*set)(testing::FakeHost&);
  };
  const Case cases[] = {
      {"a scratch file", [](testing::FakeHost&) {}},
      {"a scratch file whose disk fills after its first write", [](testing::FakeHost& h) { h.scratch_writes = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(PreviewWith(c.set, &scratches) == in_memory);
    EXPECT_EQ(scratches, 1);
  }
}

}  // namespace
}  // namespace zelpor
