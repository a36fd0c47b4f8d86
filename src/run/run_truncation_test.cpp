// Each file of a small base cut at every length, one run in process for each:
// the run either completes or stops with 100 at the first read that finds the
// file too short, and never touches a file it does not own or leaves a
// message half rewritten.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "run/program.h"
#include "run/run_driver.h"
#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

namespace layout = sample::layout;

struct Base {
  std::string control, headers, texts, echomail, config, traffic;
};

Base SmallBase() {
  sample::BaseBuilder builder;
  builder.Board(1, "General").Board(2, "Chat");
  const std::string f255(255, 'f');
  builder.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  builder.Add({.number = 2, .board = 2, .records = {f255, std::string(250, 'b') + "--- O", "LD\r * Origin: x\r"}});
  builder.Add({.number = 3, .attributes = sample::kDeleted, .board = 1, .records = {"--- OLD\r"}});
  std::string traffic(layout::kTrafficSize, '\0');
  traffic[layout::Counter(2)] = 9;
  return {sample::ControlFile({"QuickBBS_Path bbs", "Find_String --- OLD", "Replace_String --- NEW 2.0"}),
          builder.Headers(), builder.Texts(), builder.Echomail(), builder.Config(), traffic};
}

void WriteBase(const testing::TempDir& dir, const Base& base) {
  dir.Write("ZELPOR.CTL", base.control);
  dir.Write("bbs/MSGHDR.BBS", base.headers);
  dir.Write("bbs/MSGTXT.BBS", base.texts);
  dir.Write("bbs/ECHOMAIL.BBS", base.echomail);
  dir.Write("bbs/CONFIG.BBS", base.config);
  dir.Write("bbs/TRAFFIC.BBS", base.traffic);
  ::unlink(dir.PathOf("ZELPOR.LOG").c_str());
}

int RunOnce(const testing::TempDir& dir, std::string* standard_output) {
  testing::FakeHost host(dir.path());
  const int status = RunZelpor(host, {});
  *standard_output = host.standard_output;
  return status;
}

struct Cut {
  const char* file;
  std::string Base::*bytes;
};

TEST(RunTruncationTest, EveryFileCutAtEveryLength) {
  const Base base = SmallBase();
  testing::TempDir dir;
  WriteBase(dir, base);
  std::string output;
  ASSERT_EQ(RunOnce(dir, &output), 0);
  const std::string rewritten = dir.Read("bbs/MSGTXT.BBS");
  ASSERT_NE(rewritten, base.texts);

  const Cut cuts[] = {
      {"bbs/MSGHDR.BBS", &Base::headers}, {"bbs/MSGTXT.BBS", &Base::texts}, {"bbs/ECHOMAIL.BBS", &Base::echomail},
      {"bbs/CONFIG.BBS", &Base::config},  {"bbs/TRAFFIC.BBS", &Base::traffic},
  };
  for (const Cut& cut : cuts) {
    const std::string& whole = base.*cut.bytes;
    for (std::size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE(std::string(cut.file) + " cut to " + std::to_string(length) + " bytes");
      Base cut_base = base;
      cut_base.*cut.bytes = whole.substr(0, length);
      // Only what a run may change, and the cut file, are written again.
      dir.Write(cut.file, cut_base.*cut.bytes);
      dir.Write("bbs/MSGTXT.BBS", cut_base.texts);
      dir.Write("bbs/TRAFFIC.BBS", cut_base.traffic);
      ::unlink(dir.PathOf("ZELPOR.LOG").c_str());
      const int status = RunOnce(dir, &output);
      ASSERT_TRUE(status == 0 || status == 100) << status;
      EXPECT_EQ(output.find("Runtime error") != std::string::npos, status != 0);
      EXPECT_EQ(dir.Read("bbs/MSGHDR.BBS"), cut_base.headers);
      EXPECT_EQ(dir.Read("bbs/ECHOMAIL.BBS"), cut_base.echomail);
      EXPECT_EQ(dir.Read("bbs/CONFIG.BBS"), cut_base.config);
      EXPECT_EQ(dir.Read("ZELPOR.CTL"), cut_base.control);
      // Each record is as it was or as the whole base's run left it; a cut
      // MSGTXT.BBS only keeps its length.
      const std::string texts = dir.Read("bbs/MSGTXT.BBS");
      ASSERT_EQ(texts.size(), cut_base.texts.size());
      for (std::size_t at = 0; at < texts.size(); at += layout::kTextRecordSize) {
        const std::size_t size = std::min(layout::kTextRecordSize, texts.size() - at);
        const std::string now = texts.substr(at, size);
        EXPECT_TRUE(now == cut_base.texts.substr(at, size) || now == rewritten.substr(at, size))
            << "record " << at / layout::kTextRecordSize;
      }
      // The message across the boundary (records 2 and 3) wholly old or wholly new.
      if (texts.size() >= 4 * layout::kTextRecordSize) {
        const std::string pair = texts.substr(2 * layout::kTextRecordSize, 2 * layout::kTextRecordSize);
        EXPECT_TRUE(pair == base.texts.substr(2 * layout::kTextRecordSize, 2 * layout::kTextRecordSize) ||
                    pair == rewritten.substr(2 * layout::kTextRecordSize, 2 * layout::kTextRecordSize));
      }
    }
    dir.Write(cut.file, whole);
  }
}

}  // namespace
}  // namespace zelpor
