// A board's month: thirty nights on a base the board's other programs write
// too. A tosser of the test's own brings messages each night under the
// board's lock, the board's editor changes messages already there, a packer
// exports what a night left and removes the list, and Zelpor runs every
// night, writes a report every week and zeroes the counters once. Some
// nights the run is killed at a write, some nights a power cut is modelled;
// once ZELPOR.UND is cut short, and once the base is copied away and back.
// After every night nothing is torn and no file has grown past its bound;
// at the end every message is as written or rewritten once, and the counters
// hold each message's one count since the counters were zeroed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/program.h"
#include "sample/base_builder.h"
#include "testing/board_programs.h"
#include "testing/disk_model.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using sample::BaseBuilder;
using sample::PutU16At;
using sample::TestMessage;
using sample::U16At;
namespace layout = sample::layout;
using testing::DiskModel;
using testing::FakeHost;
using testing::Loss;
using testing::TempDir;

constexpr int kAtStart = 10;
constexpr int kNights = 30;
constexpr int kPerNight = 3;
constexpr int kMessages = kAtStart + kNights * kPerNight;
constexpr int kBoards = 5;
constexpr int kResetNight = 15;
constexpr char kControl[] = "QuickBBS_Path bbs\r\nFind_String --- OLD\r\nReplace_String --- OLD * NEW\r\n";

// What the nights hold besides a run, each on nights of its own; a night
// before a RESET, a cut of the undo log or a copy of the base is a clean one.
enum class Night { kClean, kKilled, kPowerCut };
Night KindOf(int night) {
  for (const int killed : {3, 8, 12, 17, 23, 27}) {
    if (night == killed) return Night::kKilled;
  }
  for (const int cut : {5, 11, 19, 25}) {
    if (night == cut) return Night::kPowerCut;
  }
  return Night::kClean;
}
// A power cut's night: how far through the run's changes it comes (in
// sevenths), and what of the unsynced changes it loses.
struct PowerCut {
  std::size_t sevenths;
  Loss loss;
};
PowerCut CutOf(int night) {
  switch (night) {
    case 5: return {3, Loss::kEverything};
    case 11: return {5, Loss::kUndoLog};
    case 19: return {4, Loss::kWrites};
    default: return {6, Loss::kBase};
  }
}
constexpr int kUndoLogCutNight = 10;  // ZELPOR.UND cut short before the run
constexpr int kCopyNight = 21;        // the base copied away and back before it

struct Killed {};

// The month's every message, with a long text in every third (so that the
// editor has a record to change that no rewrite touches).
BaseBuilder StagedBase() {
  BaseBuilder base;
  for (int n = 0; n < kMessages; ++n) {
    TestMessage message;
    message.number = static_cast<std::int16_t>(n + 1);
    message.board = static_cast<std::uint8_t>(1 + n % kBoards);
    std::string text = "Hello All,\r\r";
    if (n % 3 == 0) text += std::string(520, static_cast<char>('a' + n % 26)) + "\r";
    text += "Line " + std::to_string(n) + " of a long month.\r\r--- OLD\r * Origin: a board (1:2/3)\r";
    message.records = sample::SplitIntoRecords(text);
    base.Add(message);
  }
  return base;
}

void WriteAt(const std::string& path, std::size_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

class Month {
 public:
  Month() : staged_(StagedBase()) {
    staged_.WriteTo(stage_.PathOf("bbs"));
    // Each message as one run over all of them leaves it.
    whole_.Write("ZELPOR.CTL", kControl);
    staged_.WriteTo(whole_.PathOf("bbs"));
    FakeHost host(whole_.path());
    EXPECT_EQ(RunZelpor(host, {}), 0);
    original_ = stage_.Read("bbs/MSGTXT.BBS");
    rewritten_ = whole_.Read("bbs/MSGTXT.BBS");
    expected_ = rewritten_;
    headers_ = stage_.Read("bbs/MSGHDR.BBS");
    // The live base: the first messages, with no list yet.
    live_.Write("ZELPOR.CTL", kControl);
    live_.MakeDirectory("bbs");
    for (const char* name : {"CONFIG.BBS", "MSGINFO.BBS"})
      live_.Write(std::string("bbs/") + name, stage_.Read(std::string("bbs/") + name));
    for (const char* name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"})
      live_.Write(std::string("bbs/") + name, "");
    for (int m = 0; m < kAtStart; ++m) Toss(m);
  }

  // The tosser brings message m: its header, its text, its indexes and its
  // entry at the end of the list.
  void Toss(int m) {
    const testing::BoardWriteLock lock(Live("MSGINFO.BBS"));
    const std::string header = Header(m);
    const std::size_t first = U16At(header, layout::kFirstBlock);
    const std::size_t count = U16At(header, layout::kBlockCount);
    WriteAt(Live("MSGHDR.BBS"), static_cast<std::size_t>(m) * layout::kHeaderSize, header);
    WriteAt(Live("MSGTXT.BBS"), first * layout::kTextRecordSize,
            original_.substr(first * layout::kTextRecordSize, count * layout::kTextRecordSize));
    for (const auto& [index, size] : {std::pair{"MSGIDX.BBS", layout::kIndexSize},
                                      std::pair{"MSGTOIDX.BBS", layout::kToIndexSize}}) {
      WriteAt(Live(index), static_cast<std::size_t>(m) * size,
              stage_.Read(std::string("bbs/") + index).substr(static_cast<std::size_t>(m) * size, size));
    }
    std::string entry(2, '\0');
    PutU16At(entry, 0, static_cast<std::uint16_t>(m));
    const std::string list = live_.Exists("bbs/ECHOMAIL.BBS") ? live_.Read("bbs/ECHOMAIL.BBS") : "";
    WriteAt(Live("ECHOMAIL.BBS"), list.size(), entry);
    tossed_ = m + 1;
  }

  // The packer exports the listed messages and removes the list.
  void Pack() {
    if (!live_.Exists("bbs/ECHOMAIL.BBS")) return;
    const testing::BoardWriteLock lock(Live("MSGINFO.BBS"));
    const std::string list = live_.Read("bbs/ECHOMAIL.BBS");
    std::string headers = live_.Read("bbs/MSGHDR.BBS");
    for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
      const std::size_t m = U16At(list, at);
      headers[m * layout::kHeaderSize + layout::kAttributes] &= static_cast<char>(~sample::kEchomail);
      exported_.insert(static_cast<int>(m));
    }
    live_.Write("bbs/MSGHDR.BBS", headers);
    ::unlink(Live("ECHOMAIL.BBS").c_str());
  }

  // The board's editor changes the first record of an exported message of
  // three, which no rewrite touches.
  void Edit() {
    for (const int m : exported_) {
      const std::string header = Header(m);
      if (U16At(header, layout::kBlockCount) < 3 || edited_.count(m) != 0) continue;
      const std::size_t at = U16At(header, layout::kFirstBlock) * layout::kTextRecordSize + 1;
      const testing::BoardWriteLock lock(Live("MSGINFO.BBS"));
      std::string texts = live_.Read("bbs/MSGTXT.BBS");
      texts[at] = 'h';
      expected_[at] = 'h';
      live_.Write("bbs/MSGTXT.BBS", texts);
      edited_.insert(m);
      return;
    }
  }

  // A night's run of the given kind; answers its status.
  int RunNight(int night, const std::vector<std::string>& arguments, Night kind) {
    FakeHost host(live_.path());
    host.clock = LocalTime{2027, 1, night, 1, 3, 0, 0};
    if (kind == Night::kKilled) {
      // Killed right after one of its writes, a later one each night.
      int writes = 0;
      const int at = 1 + night % 6;
      host.before_operation = [&](int) {
        if (!host.trace().empty() && host.trace().back().rfind("write ", 0) == 0 && ++writes == at) throw Killed{};
      };
      try {
        return RunZelpor(host, arguments);
      } catch (const Killed&) {
        return -1;
      }
    }
    if (kind == Night::kPowerCut) {
      const std::map<std::string, std::string> before = testing::ReadTree(live_);
      std::map<std::string, std::uint64_t> inodes;
      for (const auto& [name, bytes] : before) inodes[name] = testing::InodeOf(live_, name);
      host.record_changes = true;
      const int status = RunZelpor(host, arguments);
      // The disk as a cut part of the way through leaves it.
      DiskModel disk(before, inodes, host.changes());
      const PowerCut power_cut = CutOf(night);
      testing::WriteTree(live_, disk.After(host.changes().size() * power_cut.sevenths / 7, power_cut.loss));
      return status;
    }
    return RunZelpor(host, arguments);
  }

  // After every night: every message wholly as it was or wholly rewritten,
  // a rewritten one never put back after a night that ended well, and no
  // file past its bound.
  void CheckNight(int night, bool clean) {
    const std::string texts = live_.Read("bbs/MSGTXT.BBS");
    for (int m = 0; m < tossed_; ++m) {
      SCOPED_TRACE("message " + std::to_string(m));
      const std::string header = Header(m);
      const std::size_t first = U16At(header, layout::kFirstBlock) * layout::kTextRecordSize;
      const std::size_t size = U16At(header, layout::kBlockCount) * layout::kTextRecordSize;
      // What the editor changed is in the message's first record only.
      std::string as_was = original_.substr(first, size);
      if (edited_.count(m) != 0) as_was[1] = 'h';
      const std::string now = texts.substr(first, size);
      const bool rewritten = now == expected_.substr(first, size);
      ASSERT_TRUE(rewritten || now == as_was) << "torn";
      // After a night that ended well a rewrite stays; one of a night cut
      // off may be put back by the next run, which rewrites it again.
      ASSERT_TRUE(rewritten || final_.count(m) == 0) << "rewritten once, then put back";
      if (!rewritten) epoch_.erase(m);
      if (rewritten && epoch_.count(m) == 0) epoch_[m] = night;
      if (rewritten && clean) final_.insert(m);
    }
    const std::size_t listed = live_.Exists("bbs/ECHOMAIL.BBS") ? live_.Read("bbs/ECHOMAIL.BBS").size() / 2 : 0;
    if (live_.Exists("bbs/ZELPOR.UND")) {
      // Its header, an entry of a head and four records a message, its marks.
      EXPECT_LE(live_.Read("bbs/ZELPOR.UND").size(), 1040 * 4 + listed * 1048);
    }
    if (live_.Exists("bbs/TRAFFIC.BBS")) {
      EXPECT_EQ(live_.Read("bbs/TRAFFIC.BBS").size(), layout::kTrafficSize);
    }
  }

  // At the end: every message rewritten once, every count once since the
  // counters were zeroed.
  void CheckMonth() {
    EXPECT_TRUE(live_.Read("bbs/MSGTXT.BBS") == expected_.substr(0, live_.Read("bbs/MSGTXT.BBS").size()));
    EXPECT_EQ(static_cast<int>(epoch_.size()), kMessages);
    std::map<int, int> counted;
    for (const auto& [m, night] : epoch_) {
      if (night >= kResetNight) ++counted[1 + m % kBoards];
    }
    const std::string traffic = live_.Read("bbs/TRAFFIC.BBS");
    for (int board = 1; board <= kBoards; ++board) {
      SCOPED_TRACE("board " + std::to_string(board));
      EXPECT_EQ(U16At(traffic, layout::Counter(board)), counted[board]);
    }
  }

  TempDir& live() { return live_; }
  int tossed() const { return tossed_; }

 private:
  std::string Live(const std::string& name) const { return live_.PathOf("bbs/" + name); }
  std::string Header(int m) const {
    return headers_.substr(static_cast<std::size_t>(m) * layout::kHeaderSize, layout::kHeaderSize);
  }

  BaseBuilder staged_;
  TempDir stage_;
  TempDir whole_;
  TempDir live_;
  std::string original_;
  std::string rewritten_;
  std::string expected_;  // the texts one run leaves, with the editor's changes
  std::string headers_;
  int tossed_ = 0;
  std::set<int> exported_;
  std::set<int> edited_;
  std::map<int, int> epoch_;  // the night after which each message was rewritten
  std::set<int> final_;       // rewritten by a night that ended well
};

TEST(BoardMonthTest, ThirtyNightsWithTheBoardsOtherProgramsKillsAndPowerCuts) {
  Month month;
  TempDir& live = month.live();
  for (int night = 1; night <= kNights + 1; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    // The last night only settles what the month left.
    const bool last = night > kNights;
    if (!last) {
      for (int i = 0; i < kPerNight; ++i) month.Toss(month.tossed());
      if (night % 4 == 2) month.Edit();
    }
    if (night == kUndoLogCutNight && live.Exists("bbs/ZELPOR.UND")) {
      std::string log = live.Read("bbs/ZELPOR.UND");
      log.resize(1040 + (log.size() - 1040) / 3);
      live.Write("bbs/ZELPOR.UND", log);
    }
    if (night == kCopyNight) {
      const std::string bbs = live.PathOf("bbs");
      ASSERT_EQ(std::system(("cp -a '" + bbs + "' '" + bbs + ".away' && rm -rf '" + bbs + "' && mv '" + bbs +
                             ".away' '" + bbs + "'")
                                .c_str()),
                0);
    }
    const Night kind = last ? Night::kClean : KindOf(night);
    const int status = month.RunNight(night, night == kResetNight ? std::vector<std::string>{"RESET"}
                                                                  : std::vector<std::string>{},
                                      kind);
    if (kind == Night::kClean) {
      EXPECT_EQ(status, 0);
      for (const std::string& name : live.Names("bbs")) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
    }
    month.CheckNight(night, kind == Night::kClean);
    if (::testing::Test::HasFatalFailure()) return;
    // The sysop's script exports only after a night that ended well, and
    // writes the week's report after it.
    if (kind != Night::kClean) continue;
    month.Pack();
    if (night % 7 == 0) {
      FakeHost host(live.path());
      host.clock = LocalTime{2027, 1, night, 7, 0, 0, 0};
      EXPECT_EQ(RunZelpor(host, {"REPORT", "WEEK.TXT"}), 0);
      EXPECT_TRUE(live.Exists("WEEK.TXT"));
    }
  }
  month.CheckMonth();
}

}  // namespace
}  // namespace zelpor
