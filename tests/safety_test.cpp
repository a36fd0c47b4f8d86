// What makes a second run, a typo in Replace_String and two runs at once safe
// on the only copy of the mail, through the real binary.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "dos/dos_error.h"
#include "sample/sample_base.h"
#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string f255(255, 'f');

// One message for each of the four methods, and one of one record.
void EveryMethod(Scenario& s) {
  s.base.Board(2, "Fido Chat");
  s.base.Add({.number = 1, .board = 2, .records = {"Hi there.\r\n--- OLD\r\n * Origin: Home\r\n"}});
  s.base.Add({.number = 2, .board = 2, .records = {f255, std::string(240, 'b') + "--- OLD\r\n * Ori", "gin: Home\r\n"}});
  s.base.Add({.number = 3, .board = 2, .records = {std::string(250, 'b') + "--- O", "LD\r\n * Origin: Home\r\n"}});
  s.base.Add({.number = 4, .board = 2, .records = {std::string(233, 'b') + "--- OLD\r\n * Origin: Ho", "me\r\n"}});
  s.WriteBase();
}

TEST(SafetyTest, ASecondAndAThirdRunChangeNoRecord) {
  struct Case {
    const char* what;
    void (*make)(Scenario&);
    std::vector<std::string> control;
  };
  const Case cases[] = {
      {"every method, Replace_String unrelated to Find_String", EveryMethod, {}},
      {"every method, Replace_String extends Find_String", EveryMethod,
       {"Replace_String --- OLD * Zelpor 1.07/t"}},
      {"the sample base, whose Replace_String extends its Find_String", SampleBase, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    c.make(s);
    if (c.make == EveryMethod) s.WriteStandardControl(c.control);
    const std::string original = s.Texts();
    ASSERT_EQ(s.Run().exit_status, 0);
    const std::string texts = s.Texts();
    const std::string traffic = s.Traffic();
    const std::string undo_log = s.dir.Read("bbs/ZELPOR.UND");
    const Lines first = s.Body();
    for (int again = 2; again <= 3; ++again) {
      SCOPED_TRACE("run " + std::to_string(again));
      ASSERT_EQ(s.Run().exit_status, 0);
      EXPECT_EQ(s.Texts(), texts);
      const Lines later = s.Body();
      ASSERT_EQ(later.size(), first.size());
      for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i].rfind(" % ", 0) == 0) {
          EXPECT_EQ(later[i], " ! " + first[i].substr(3, first[i].rfind(" * ") - 3) + " * Already Rewritten");
        } else {
          EXPECT_EQ(later[i], first[i]);
        }
      }
      // A message is counted by the first run alone, also one that failed:
      // the reruns go over the same list.
      EXPECT_EQ(s.Traffic(), traffic);
      EXPECT_EQ(s.dir.Read("bbs/ZELPOR.UND"), undo_log) << "a rerun that changes nothing leaves the undo log alone";
    }
    // --undo after the reruns puts back the first run.
    EXPECT_EQ(s.Run({"--undo"}).exit_status, 0);
    EXPECT_EQ(s.Texts(), original);
  }
}

TEST(SafetyTest, UndoGivesBackTheMessageBaseAndTheCountersByteForByte) {
  struct Case {
    const char* what;
    std::string traffic;  // before the run; empty for none
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"no TRAFFIC.BBS before the run", "", {}},
      {"counters before the run, with bytes after the record", std::string(400, '\x03') + "tail", {}},
      {"a RESET run", std::string(400, '\x05'), {"RESET"}},
      {"a RESET run over counters with bytes after the record, which it cuts", std::string(400, '\x05') + "tail",
       {"RESET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    SampleBase(s);
    if (!c.traffic.empty()) s.dir.Write("bbs/TRAFFIC.BBS", c.traffic);
    const std::string texts = s.Texts();
    ASSERT_EQ(s.Run(c.arguments).exit_status, 0);
    ASSERT_NE(s.Texts(), texts);
    ASSERT_TRUE(s.dir.Exists("bbs/ZELPOR.UND"));
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, 0) << undo.standard_output << undo.standard_error;
    EXPECT_TRUE(std::regex_match(undo.standard_output,
                                 std::regex("Undone: the run that began [A-Z][a-z]{2}, [A-Z][a-z]{2} [0-9]+, [0-9]{4} @ "
                                            "[0-9:]{8}; 7 messages put back, 0 left alone\n")))
        << undo.standard_output;
    EXPECT_EQ(s.Texts(), texts);
    EXPECT_EQ(s.dir.Exists("bbs/TRAFFIC.BBS"), !c.traffic.empty());
    if (!c.traffic.empty()) {
      EXPECT_EQ(s.Traffic(), c.traffic);
    }
    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
    const Lines body = s.Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), " * UNDO: ZELPOR.UND Removed");
    // Every message the run counted: seven rewritten, one that failed.
    EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), 8));
    const BinaryRun nothing = s.Run({"--undo"});
    EXPECT_EQ(nothing.standard_output, "");
    EXPECT_NE(nothing.standard_error.find("nothing to undo"), std::string::npos);
  }
}

TEST(SafetyTest, UndoLeavesAMessageChangedSinceAlone) {
  Scenario s;
  EveryMethod(s);
  s.WriteStandardControl();
  const std::string texts = s.Texts();
  ASSERT_EQ(s.Run().exit_status, 0);
  // The board software rewrites message 1's only record (record 0).
  std::string changed = s.Texts();
  const std::string reply = sample::TextRecord("Edited by the sysop.\r");
  changed.replace(0, reply.size(), reply);
  s.dir.Write("bbs/MSGTXT.BBS", changed);
  const BinaryRun undo = s.Run({"--undo"});
  EXPECT_EQ(undo.exit_status, dos_error::kUndoLeftSomething) << "an undo that left a message alone says so";
  const std::string after = s.Texts();
  EXPECT_EQ(after.substr(0, 256), reply) << "the changed message is left alone";
  EXPECT_EQ(after.substr(256), texts.substr(256)) << "every other message is put back";
  const Lines body = s.Body();
  EXPECT_EQ(body[0], " % MSG #4, Board #2 * Fido Chat * Rewrite Undone");
  EXPECT_EQ(body[3], " ! MSG #1, Board #2 * Fido Chat * Changed Since, Left Alone");
  // It keeps its count, and the undo log is kept with what was left alone.
  EXPECT_EQ(U16At(s.Traffic(), layout::Counter(2)), 1);
  EXPECT_TRUE(s.dir.Exists("bbs/ZELPOR.UND"));
  const std::string kept = s.dir.Read("bbs/ZELPOR.UND");
  const std::string traffic = s.Traffic();
  const BinaryRun again = s.Run({"--undo"});
  EXPECT_EQ(again.exit_status, dos_error::kUndoLeftSomething);
  EXPECT_EQ(s.Texts(), after) << "a second --undo changes nothing more";
  EXPECT_EQ(s.Traffic(), traffic);
  EXPECT_EQ(s.dir.Read("bbs/ZELPOR.UND"), kept);
}

TEST(SafetyTest, ARunWhileAnotherHoldsTheBaseTouchesNothing) {
  Scenario s;
  EveryMethod(s);
  s.WriteStandardControl({"LogFile_Path bbs\\ZELPOR.LOG"});
  const std::string texts = s.Texts();
  // This test holds the lock a run takes, as a running zelpor would.
  const int directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--undo"}, {"RESET"}}) {
    const BinaryRun run = s.Run(arguments);
    EXPECT_EQ(run.exit_status, 33);
    EXPECT_EQ(run.standard_output.substr(0, 18), "Runtime error 033 ");
    EXPECT_NE(run.standard_error.find("in use by another run (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << run.standard_error;
    EXPECT_EQ(s.Texts(), texts);
    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.LOG"));
    EXPECT_FALSE(s.dir.Exists("bbs/TRAFFIC.BBS"));
  }
  // The preview takes the lock shared: never beside a real run either.
  const BinaryRun preview = s.Run({"--dry-run"});
  EXPECT_EQ(preview.exit_status, 33);
  EXPECT_NE(preview.standard_output.find("The run would stop here with 33: the message base in bbs is in use"),
            std::string::npos)
      << preview.standard_output;
  ::close(directory);
  EXPECT_EQ(s.Run().exit_status, 0) << "the lock ends with its holder";
}

TEST(SafetyTest, ARunWaitsForTheLockAsLongAsItIsTold) {
  Scenario s;
  EveryMethod(s);
  s.WriteStandardControl();
  const int directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  // Let go half a second after the waiting run started.
  std::thread release;
  const BinaryRun waited = RunZelporBinary(s.dir.path(), {"--wait=10"}, [&](pid_t) {
    release = std::thread([directory] {
      ::usleep(500000);
      ::flock(directory, LOCK_UN);
    });
  });
  release.join();
  EXPECT_EQ(waited.exit_status, 0) << waited.standard_output << waited.standard_error;
  EXPECT_EQ(LastBlockBody(s.Log()).size(), 4u);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  const auto start = std::chrono::steady_clock::now();
  const BinaryRun short_wait = s.Run({"--wait=1"});
  const auto waited_for = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(short_wait.exit_status, 33);
  EXPECT_NE(short_wait.standard_error.find("still after 1 second;"), std::string::npos) << short_wait.standard_error;
  EXPECT_GE(waited_for, std::chrono::milliseconds(900));
  ::close(directory);
}

// The body of every block of a log, first block first.
std::vector<Lines> BlockBodies(const std::string& log) {
  std::vector<Lines> bodies;
  bool in_block = false;
  for (const std::string& line : SplitLines(log)) {
    if (line.rfind("*Begin", 0) == 0) {
      bodies.emplace_back();
      in_block = true;
    } else if (line.rfind("*End", 0) == 0) {
      in_block = false;
    } else if (in_block) {
      bodies.back().push_back(line);
    }
  }
  return bodies;
}

// Holds the base's lock from outside until Release.
class HeldLock {
 public:
  explicit HeldLock(const std::string& directory) : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }
  void Release() { ::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

// Started together, as cron starts them, runs that wait for one another
// leave exactly what the same runs one after another leave: each decides on
// the base as the run before it left it, not as it was when it started.
TEST(SafetyTest, RunsStartedTogetherWithWaitLeaveWhatRunsOneAfterAnotherLeave) {
  struct Case {
    const char* what;
    bool traffic;
    bool log;
  };
  const Case cases[] = {
      {"no TRAFFIC.BBS and no log", false, false},
      {"TRAFFIC.BBS and a log", true, true},
      {"TRAFFIC.BBS and no log", true, false},
  };
  const auto prepare = [](Scenario& s, const Case& c) {
    SampleBase(s);
    if (c.traffic) s.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\0') + "xy");
    if (c.log) s.dir.Write("ZELPOR.LOG", "older lines\r\n");
  };
  std::vector<int> users = {-1};
  if (::geteuid() == 0) users.push_back(kUnprivilegedUser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int runs : {4, 8}) {
      SCOPED_TRACE(std::to_string(runs) + " runs");
      for (const int user : users) {
        SCOPED_TRACE(user < 0 ? "as this user" : "as an unprivileged user");
        Scenario one_by_one;
        prepare(one_by_one, c);
        if (user >= 0) one_by_one.dir.GiveTo(user);
        for (int i = 0; i < runs; ++i) {
          ASSERT_EQ(RunZelporBinary(one_by_one.dir.path(), {}, nullptr, user).exit_status, 0);
        }
        Scenario together;
        prepare(together, c);
        if (user >= 0) together.dir.GiveTo(user);
        // Every run is started while the lock is held, so that each has
        // begun before the first can work; then it is let go.
        HeldLock lock(together.dir.PathOf("bbs"));
        std::vector<std::thread> threads;
        std::vector<BinaryRun> results(static_cast<std::size_t>(runs));
        for (int i = 0; i < runs; ++i) {
          threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] = RunZelporBinary(together.dir.path(), {"--wait=60"}, nullptr, user);
          });
        }
        ::usleep(300000);
        lock.Release();
        for (std::thread& thread : threads) thread.join();
        for (const BinaryRun& result : results) EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(together.Traffic(), one_by_one.Traffic());
        EXPECT_EQ(together.Texts(), one_by_one.Texts());
        EXPECT_EQ(BlockBodies(together.Log()), BlockBodies(one_by_one.Log()));
        EXPECT_EQ(BlockBodies(together.Log()).size(), static_cast<std::size_t>(runs));
      }
    }
  }
}

TEST(SafetyTest, ATrafficFileWrittenWhileARunWaitsIsKeptAndCountedOn) {
  Scenario s;
  SampleBase(s);
  HeldLock lock(s.dir.PathOf("bbs"));
  std::string counts(400, '\0');
  counts[2 * (3 - 1)] = 40;  // board 3
  BinaryRun run;
  std::thread waiting([&] { run = s.Run({"--wait=60"}); });
  ::usleep(300000);
  s.dir.Write("bbs/TRAFFIC.BBS", counts);
  lock.Release();
  waiting.join();
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  // The same run on a base that had those counts from the start.
  Scenario before;
  SampleBase(before);
  before.dir.Write("bbs/TRAFFIC.BBS", counts);
  EXPECT_EQ(before.Run().exit_status, 0);
  EXPECT_EQ(s.Traffic(), before.Traffic());
  EXPECT_GT(s.Traffic()[2 * (3 - 1)], 40) << "counted on";
}

}  // namespace
}  // namespace zelpor::testing
