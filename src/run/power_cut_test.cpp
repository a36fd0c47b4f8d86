// A power cut at every point of a run. The run's every change to the disk is
// recorded (writes, truncations, files made, renamed and removed, syncs); for
// each point the disk is rebuilt as a cut there could leave it, with the
// changes not yet synced lost: those of the undo log, those of the base and
// TRAFFIC.BBS, or all of them. A file's changes are safe once the file is
// synced; a name made, renamed or removed once its directory is. Then a run,
// and separately --undo: every message wholly as it was or wholly rewritten,
// each rewritten message counted once, and --undo gives back the base as it
// was before the run its undo log names, never an earlier run's.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "journal/undo_log.h"
#include "run/program.h"
#include "sample/sample_base.h"
#include "testing/disk_model.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::TempDir;
using Change = FakeHost::Change;
using testing::Describe;
using testing::DiskModel;
using testing::InodeOf;
using testing::kLosses;
using testing::Loss;
using testing::ReadTree;
using testing::WriteTree;

struct Night {
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
};

struct CutCase {
  const char* what;
  std::function<void(const TempDir&)> make;  // the base, its control file, and an earlier night's run
  std::vector<std::string> arguments;
  std::size_t stride;  // every how many cut points are tried
  int status = 0;  // what every run of night 2 and after ends with
};

LocalTime NightClock(int night) { return LocalTime{2026, 12, 20 + night, 1, 3, 0, 0}; }

int RunOn(FakeHost& host, const std::vector<std::string>& arguments, int night) {
  host.clock = NightClock(night);
  return RunZelpor(host, arguments);
}
int RunOn(const TempDir& dir, const std::vector<std::string>& arguments, int night) {
  FakeHost host(dir.path());
  return RunOn(host, arguments, night);
}

// The night the undo log in a directory names.
int UndoLogNight(const std::map<std::string, std::string>& files) {
  const auto found = files.find("bbs/ZELPOR.UND");
  if (found == files.end() || found->second.size() < kUndoRecordSize) return 0;
  UndoRecord record;
  std::copy_n(found->second.begin(), kUndoRecordSize, record.begin());
  UndoHeader header;
  std::uint16_t format = 0;
  if (DecodeUndoHeader(record, &header, &format) != HeaderCheck::kGood) return 0;
  return header.begin.day - 20;
}

void SampleNights(const TempDir& dir) {
  sample::SampleBase().WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", sample::SampleControlFile());
  // Night 1 rewrote the first four listed messages; the tosser exported
  // them; night 2 lists the rest.
  const std::string list = dir.Read("bbs/ECHOMAIL.BBS");
  dir.Write("bbs/ECHOMAIL.BBS", list.substr(0, 8));
  ASSERT_EQ(RunOn(dir, {}, 1), 0);
  dir.Write("bbs/ECHOMAIL.BBS", list.substr(8));
}

// The same, with night 2's list naming, in its middle, a header past the end
// of MSGHDR.BBS before its last entry: the run stops there with 100, after
// the messages ahead.
void SampleNightsStoppingMidway(const TempDir& dir) {
  SampleNights(dir);
  std::string list = dir.Read("bbs/ECHOMAIL.BBS");
  std::string entry(2, '\0');
  sample::PutU16At(entry, 0, static_cast<std::uint16_t>(dir.Read("bbs/MSGHDR.BBS").size() / sample::layout::kHeaderSize));
  list.insert(list.size() - 2, entry);
  dir.Write("bbs/ECHOMAIL.BBS", list);
}

// Night 2 finds no TRAFFIC.BBS and makes one.
void SampleNightsWithoutCounters(const TempDir& dir) {
  SampleNights(dir);
  ASSERT_EQ(::unlink(dir.PathOf("bbs/TRAFFIC.BBS").c_str()), 0);
}

void ManyMessages(const TempDir& dir) {
  sample::BaseBuilder base;
  base.Board(1, "General").Board(2, "Chat");
  for (int n = 1; n <= 300; ++n) {
    std::vector<std::string> records;
    if (n % 3 == 0) records.push_back(std::string(255, 'q'));
    records.push_back("Message " + std::to_string(n) + "\r--- OLD\r * Origin: Home\r");
    base.Add({.number = static_cast<std::int16_t>(n), .board = static_cast<std::uint8_t>(1 + n % 2), .records = records});
  }
  base.WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", "QuickBBS_Path bbs\r\nFind_String --- OLD\r\nReplace_String --- NEW 2.0\r\n");
  const std::string list = dir.Read("bbs/ECHOMAIL.BBS");
  dir.Write("bbs/ECHOMAIL.BBS", list.substr(0, 100));
  ASSERT_EQ(RunOn(dir, {}, 1), 0);
  dir.Write("bbs/ECHOMAIL.BBS", list.substr(100));
}

// TRAFFIC.BBS in a tree, or "<none>".
std::string CountersIn(const std::map<std::string, std::string>& files) {
  const auto found = files.find("bbs/TRAFFIC.BBS");
  return found == files.end() ? std::string("<none>") : found->second;
}
std::string CountersIn(const TempDir& dir) {
  return dir.Exists("bbs/TRAFFIC.BBS") ? dir.Read("bbs/TRAFFIC.BBS") : std::string("<none>");
}

// Every message of the base wholly as in one of the states.
void CheckWhole(const std::string& headers, const std::string& texts, const std::vector<const std::string*>& states) {
  namespace layout = sample::layout;
  for (std::size_t h = 0; h + layout::kHeaderSize <= headers.size(); h += layout::kHeaderSize) {
    const std::size_t first = sample::U16At(headers, h + layout::kFirstBlock) * layout::kTextRecordSize;
    const std::size_t size = sample::U16At(headers, h + layout::kBlockCount) * layout::kTextRecordSize;
    bool whole = false;
    for (const std::string* state : states) whole = whole || texts.compare(first, size, *state, first, size) == 0;
    EXPECT_TRUE(whole) << "message of header " << h / layout::kHeaderSize << " is torn";
  }
}

TEST(PowerCutTest, EveryCutPointUnderEachLoss) {
  const CutCase cases[] = {
      {"the sample base", SampleNights, {}, 1},
      {"the sample base, RESET", SampleNights, {"RESET"}, 1},
      {"the sample base, TRAFFIC.BBS made", SampleNightsWithoutCounters, {}, 1},
      {"the sample base, stopping midway", SampleNightsStoppingMidway, {}, 1, 100},
      {"the sample base, RESET, stopping midway", SampleNightsStoppingMidway, {"RESET"}, 1, 100},
      {"three hundred messages", ManyMessages, {}, 13},
      {"three hundred messages, RESET", ManyMessages, {"RESET"}, 29},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Night 2, recorded, and what a rerun the same night would count.
    TempDir start;
    c.make(start);
    const std::map<std::string, std::string> before = ReadTree(start);
    std::map<std::string, std::uint64_t> inodes;
    for (const auto& [name, bytes] : before) inodes[name] = InodeOf(start, name);
    FakeHost recorded(start.path());
    recorded.record_changes = true;
    ASSERT_EQ(RunOn(recorded, c.arguments, 2), c.status);
    const std::map<std::string, std::string> after = ReadTree(start);
    if (c.status != 0) {
      ASSERT_NE(after.at("bbs/MSGTXT.BBS"), before.at("bbs/MSGTXT.BBS")) << "the messages ahead of the stop";
    }
    ASSERT_EQ(RunOn(start, c.arguments, 2), c.status);
    const std::string rerun_traffic = start.Read("bbs/TRAFFIC.BBS");
    const std::vector<Change>& changes = recorded.changes();
    int syncs = 0;
    for (const Change& change : changes) syncs += change.kind == Change::kSync || change.kind == Change::kSyncDirectory;
    std::printf("%s: %zu changes, %d syncs\n", c.what, changes.size(), syncs);
    if (std::getenv("ZELPOR_SHOW_CHANGES") != nullptr) {
      for (const Change& change : changes)
        std::printf("  %d inode %llu %s %s at %llu, %zu bytes\n", static_cast<int>(change.kind),
                    static_cast<unsigned long long>(change.inode), change.path.c_str(), change.to.c_str(),
                    static_cast<unsigned long long>(change.offset), change.bytes.size());
    }
    EXPECT_LE(syncs, 8) << "a constant number of syncs";

    DiskModel model(before, inodes, changes);
    const std::string& headers = before.at("bbs/MSGHDR.BBS");
    const std::string& old_texts = before.at("bbs/MSGTXT.BBS");
    const std::string& new_texts = after.at("bbs/MSGTXT.BBS");
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < changes.size(); cut += c.stride) cuts.push_back(cut);
    cuts.push_back(changes.size());
    for (std::size_t cut : cuts) {
      for (Loss loss : kLosses) {
        SCOPED_TRACE("cut after change " + std::to_string(cut) + ", " + Describe(loss));
        const std::map<std::string, std::string> disk = model.After(cut, loss);
        ASSERT_EQ(disk.count("bbs/MSGTXT.BBS"), 1u);
        // The board may read TRAFFIC.BBS before any run repairs the night:
        // it finds a whole record.
        if (const auto counters = disk.find("bbs/TRAFFIC.BBS"); counters != disk.end()) {
          EXPECT_GE(counters->second.size(), std::size_t{kTrafficRecordSize}) << "TRAFFIC.BBS named before its bytes";
        }

        // The next run: the base ends as the run leaves it, each message
        // counted once.
        // The undo log belongs to its base's directory and MSGTXT.BBS: the
        // disk is laid out again in the same directory, into the same files.
        TempDir& next = start;
        WriteTree(next, disk);
        const bool night_two_complete = UndoLogNight(disk) == 2 && [&] {
          PosixHost host(next.path());
          DosFiles dos(host);
          RecordFile file(dos);
          file.Name(Text("bbs/ZELPOR.UND"));
          file.OpenRead(kUndoRecordSize);
          return ReadUndoLog(file).run_complete;
        }();
        if (cut == changes.size()) {
          // The run has returned, and the packer may send what it wrote:
          // every change is on the disk, the undo log marked complete.
          EXPECT_TRUE(night_two_complete) << "a returned run's undo log without its complete mark";
          EXPECT_EQ(disk.at("bbs/MSGTXT.BBS"), new_texts);
          EXPECT_EQ(CountersIn(disk), CountersIn(after));
        }
        ASSERT_EQ(RunOn(next, c.arguments, 3), c.status);
        CheckWhole(headers, next.Read("bbs/MSGTXT.BBS"), {&old_texts, &new_texts});
        EXPECT_EQ(next.Read("bbs/MSGTXT.BBS"), new_texts);
        EXPECT_EQ(next.Read("bbs/TRAFFIC.BBS"), night_two_complete ? rerun_traffic : after.at("bbs/TRAFFIC.BBS"));

        // --undo puts back the night its undo log names, whole.
        TempDir& undo = start;
        WriteTree(undo, disk);
        const int night = UndoLogNight(disk);
        ASSERT_EQ(RunOn(undo, {"--undo"}, 3), 0);
        if (night == 2) {
          EXPECT_EQ(undo.Read("bbs/MSGTXT.BBS"), old_texts);
          EXPECT_EQ(CountersIn(undo), CountersIn(before));
        } else {
          // Night 2's undo log never took its name, so night 2 changed nothing.
          EXPECT_EQ(night, 1);
          EXPECT_EQ(disk.at("bbs/MSGTXT.BBS"), old_texts) << "night 2 wrote a record without its undo log";
          EXPECT_EQ(CountersIn(disk), CountersIn(before));
        }
      }
    }
  }
}

// A run recorded in a directory: its files before the run, their inodes,
// and every change the run made to the disk.
struct Recording {
  std::map<std::string, std::string> before;
  std::map<std::string, std::uint64_t> inodes;
  std::vector<Change> changes;
};

Recording Record(const TempDir& dir, const std::vector<std::string>& arguments, int night, int status = 0) {
  Recording recording;
  recording.before = ReadTree(dir);
  for (const auto& [name, bytes] : recording.before) recording.inodes[name] = InodeOf(dir, name);
  FakeHost host(dir.path());
  host.record_changes = true;
  EXPECT_EQ(RunOn(host, arguments, night), status);
  recording.changes = host.changes();
  return recording;
}

// The put-back is cut too: an --undo after a complete and after an
// interrupted night, and the next run's repair of an interrupted night, each
// cut at every point under each loss and then run again. The base ends as one
// whole put-back (or one whole repair and rerun) leaves it.
TEST(PowerCutTest, EveryCutPointOfAnUndoAndOfARepair) {
  TempDir dir;
  SampleNights(dir);
  const Recording night_two = Record(dir, {}, 2);
  const std::map<std::string, std::string> complete = ReadTree(dir);
  // Night 2 cut after its second record write, its undo log named and synced.
  std::size_t cut_at = 0;
  int texts_written = 0;
  for (std::size_t i = 0; i < night_two.changes.size() && texts_written < 2; ++i) {
    const Change& c = night_two.changes[i];
    if (c.kind == Change::kWrite && c.inode == night_two.inodes.at("bbs/MSGTXT.BBS") && ++texts_written == 2)
      cut_at = i + 1;
  }
  ASSERT_GT(cut_at, 0u);
  const std::map<std::string, std::string> interrupted =
      DiskModel(night_two.before, night_two.inodes, night_two.changes).After(cut_at, Loss::kNothing);
  ASSERT_NE(interrupted.at("bbs/MSGTXT.BBS"), night_two.before.at("bbs/MSGTXT.BBS"));
  ASSERT_NE(interrupted.at("bbs/MSGTXT.BBS"), complete.at("bbs/MSGTXT.BBS"));

  // A complete night, and then another program changed the first message
  // the night rewrote: --undo leaves it, and keeps the undo log for it.
  std::map<std::string, std::string> changed_since = complete;
  {
    std::string& texts = changed_since.at("bbs/MSGTXT.BBS");
    const std::string& old_texts = night_two.before.at("bbs/MSGTXT.BBS");
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(texts.begin(), texts.end(), old_texts.begin()).first - texts.begin());
    ASSERT_LT(at, texts.size());
    texts[at] = texts[at] == 'X' ? 'Y' : 'X';
  }

  struct Chain {
    const char* what;
    const std::map<std::string, std::string>* start;
    std::vector<std::string> arguments;
    bool keeps_undo_log = false;
    int status = 0;
  };
  const Chain chains[] = {
      {"--undo after a complete night", &complete, {"--undo"}},
      {"--undo after an interrupted night", &interrupted, {"--undo"}},
      {"a run after an interrupted night", &interrupted, {}},
      {"--undo of a night with a message changed since", &changed_since, {"--undo"}, true, 66},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.what);
    // What one whole follow-up leaves, and what two leave.
    WriteTree(dir, *chain.start);
    ASSERT_EQ(RunOn(dir, chain.arguments, 3), chain.status);
    const std::map<std::string, std::string> once = ReadTree(dir);
    ASSERT_EQ(RunOn(dir, chain.arguments, 3), chain.status);
    const std::map<std::string, std::string> twice = ReadTree(dir);
    if (chain.keeps_undo_log) {
      ASSERT_EQ(once.count("bbs/ZELPOR.UND"), 1u);
      EXPECT_NE(once.at("bbs/TRAFFIC.BBS"), chain.start->at("bbs/TRAFFIC.BBS")) << "the counters put back";
    } else {
      EXPECT_EQ(once.at("bbs/MSGTXT.BBS"),
                chain.arguments.empty() ? complete.at("bbs/MSGTXT.BBS") : night_two.before.at("bbs/MSGTXT.BBS"));
    }

    WriteTree(dir, *chain.start);
    const Recording follow_up = Record(dir, chain.arguments, 3, chain.status);
    DiskModel model(follow_up.before, follow_up.inodes, follow_up.changes);
    const std::string& headers = follow_up.before.at("bbs/MSGHDR.BBS");
    for (std::size_t cut = 0; cut <= follow_up.changes.size(); ++cut) {
      for (Loss loss : kLosses) {
        SCOPED_TRACE("cut after change " + std::to_string(cut) + ", " + Describe(loss));
        const std::map<std::string, std::string> disk = model.After(cut, loss);
        if (const auto counters = disk.find("bbs/TRAFFIC.BBS"); counters != disk.end()) {
          EXPECT_GE(counters->second.size(), std::size_t{kTrafficRecordSize}) << "TRAFFIC.BBS named before its bytes";
        }
        WriteTree(dir, disk);
        ASSERT_EQ(RunOn(dir, chain.arguments, 3), chain.status);
        const std::string texts = dir.Read("bbs/MSGTXT.BBS");
        CheckWhole(headers, texts, {&once.at("bbs/MSGTXT.BBS")});
        EXPECT_EQ(texts, once.at("bbs/MSGTXT.BBS"));
        const std::string now = CountersIn(ReadTree(dir));
        EXPECT_TRUE(now == CountersIn(once) || now == CountersIn(twice)) << "each message counted once";
      }
    }
  }
}

}  // namespace
}  // namespace zelpor
