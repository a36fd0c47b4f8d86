// Inputs and faults that once lost data, blocked for ever, reported a failure
// as success or let a file outside the base be written; each row is a run in
// process and what it must do now.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "run/program.h"
#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::Fault;
using testing::FakeHost;
using testing::TempDir;

// A run that waits for ever in the open of a pipe (one opened without
// O_NONBLOCK) is not left to ctest's timeout: after a while every pipe below
// the directory gets both ends opened here, which lets the open return, and
// the run is marked as one that waited.
class PipeWatch {
 public:
  // The thread starts inside this initialiser list. thread_ is declared last so that the mutex,
  // the condition variable and the flags Watch uses exist by then; keep it last when adding
  // members.
  explicit PipeWatch(const TempDir& dir) : dir_(dir), thread_([this] { Watch(); }) {}
  ~PipeWatch() {
    {
      // Setting done_ under the mutex means the watcher cannot test it, find it false and then
      // miss the notification before it sleeps.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    // The join comes before the closing loop because Watch may still be adding descriptors to
    // opened_.
    thread_.join();
    for (int fd : opened_) ::close(fd);
  }
  bool waited() const { return waited_; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a run that ends before this wait begins, as well as spurious wake-ups.
    // After ten seconds a run is marked as waiting whether or not a pipe is there, so a log path
    // match that takes minutes fails its row through this too.
    if (ended_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
    waited_ = true;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_fifo()) continue;
      // Opening for reading and writing supplies both ends at once, so a blocked open returns
      // whichever side it wanted. O_NONBLOCK keeps the watcher itself from waiting.
      const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) opened_.push_back(fd);
    }
  }

  const TempDir& dir_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  // Atomic because waited() reads it from the test's thread without taking the mutex.
  std::atomic<bool> waited_ = false;
  std::vector<int> opened_;
  std::thread thread_;
};

struct Env {
  TempDir& dir;
  FakeHost& host;
  // Filled by WriteBase, so a check can compare the file after the run with what it was before.
  std::string texts;  // MSGTXT.BBS as written
  std::string traffic;
};

// Builds a base with one message whose tear line matches Find_String, so a run that got as far as
// rewriting would change MSGTXT.BBS; an unchanged file therefore shows that it did not. Rows that
// need a report pass echomail as false, since no report is written while ECHOMAIL.BBS is there.
// Call it before a row adds its own files, because it writes ZELPOR.CTL and takes the snapshots.
void WriteBase(Env& env, bool echomail = true, const std::vector<std::string>& more_control = {}) {
  sample::BaseBuilder base;
  base.Board(1, "General");
  base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  base.WriteTo(env.dir.PathOf("bbs"));
  if (!echomail) ::unlink(env.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
  std::vector<std::string> control = {"QuickBBS_Path bbs", "Find_String --- OLD", "Replace_String --- NEW 2.0"};
  control.insert(control.end(), more_control.begin(), more_control.end());
  env.dir.Write("ZELPOR.CTL", sample::ControlFile(control));
  env.texts = env.dir.Read("bbs/MSGTXT.BBS");
  env.traffic = env.dir.Read("bbs/TRAFFIC.BBS");
}

struct Row {
  // Printed with a failing row, this names the behaviour the row guards against, or in one case
  // the behaviour it keeps.
  const char* today;
  std::function<void(Env&)> set_up;
  std::vector<std::string> arguments;
  int status;
  // May be nullptr when the status alone settles the row.
  std::function<void(Env&)> check;
  bool stop_line = true;  // a stopped run printed its stop line
};

// Fits rows that set up no TRAFFIC.BBS of their own: any such file found afterwards came from the
// run.
void NothingWritten(Env& env) {
  EXPECT_EQ(env.dir.Read("bbs/MSGTXT.BBS"), env.texts);
  EXPECT_FALSE(env.dir.Exists("bbs/TRAFFIC.BBS"));
  EXPECT_FALSE(env.dir.Exists("ZELPOR.LOG"));
}

TEST(UnsafeInputTest, EachIsRefusedOrHandledSoundly) {
  const Row rows[] = {
      {"a wildcard log path backtracked for minutes over a long name",
       [](Env& env) {
         // The name written below is seventy times "a" with no "b", so the match must fail, and a
         // matcher that backtracks would try a vast number of ways to share the letters among the
         // stars first.
         WriteBase(env, true, {"LogFile_Path *a*a*a*a*a*a*a*b"});
         env.dir.Write(std::string(70, 'a'), "x");
       },
       {}, 0, nullptr},
      {"REPORT bbs/MSGTXT.BBS replaced the message base with the report",
       [](Env& env) { WriteBase(env, false); }, {"REPORT", "bbs/MSGTXT.BBS"}, 5, NothingWritten},
      {"a report named bbs\\TRAFFIC.BBS turned the counters into report text",
       [](Env& env) {
         WriteBase(env, false);
         // The file's name is in capitals and the argument gives it in lower case with a
         // backslash, so the run must see both as one file. The 400 equal bytes make any store of
         // report text show.
         env.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\x01'));
       },
       {"REPORT", "bbs\\traffic.bbs"}, 5,
       [](Env& env) {
         EXPECT_EQ(env.dir.Read("bbs/TRAFFIC.BBS"), std::string(400, '\x01'));
         EXPECT_FALSE(env.dir.Exists("ZELPOR.LOG"));
       }},
      {"a report over the run's own log", [](Env& env) { WriteBase(env, false, {"LogFile_Path run.log"}); },
       {"REPORT", "RUN.LOG"}, 5, [](Env& env) { EXPECT_FALSE(env.dir.Exists("run.log")); }},
      {"LogFile_Path bbs/MSGTXT.BBS appended the log to the message base",
       [](Env& env) { WriteBase(env, true, {"LogFile_Path bbs/MSGTXT.BBS"}); }, {}, 5, NothingWritten},
      {"a log path that reaches the message base through a link",
       [](Env& env) {
         WriteBase(env, true, {"LogFile_Path base.log"});
         // The name base.log looks harmless by itself; only following the link shows that it is
         // the message base.
         ASSERT_EQ(::symlink("bbs/MSGTXT.BBS", env.dir.PathOf("base.log").c_str()), 0);
       },
       {}, 5, NothingWritten},
      {"TRAFFIC.BBS as someone else's link wrote over the file it names",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("victim", "precious");
         ASSERT_EQ(::symlink(env.dir.PathOf("victim").c_str(), env.dir.PathOf("bbs/TRAFFIC.BBS").c_str()), 0);
         // The test can only create links as its own user, so this setting is what makes the link
         // count as foreign. The row with a link of this user's own leaves it unset and expects
         // status 0.
         env.host.foreign_link = "TRAFFIC.BBS";
       },
       {"RESET"}, 5, [](Env& env) { EXPECT_EQ(env.dir.Read("victim"), "precious"); }},
      {"ZELPOR.LOG as someone else's link appended to the file it names",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("victim", "precious");
         ASSERT_EQ(::symlink("victim", env.dir.PathOf("ZELPOR.LOG").c_str()), 0);
         env.host.foreign_link = "ZELPOR.LOG";
       },
       {}, 5, [](Env& env) { EXPECT_EQ(env.dir.Read("victim"), "precious"); }},
      {"a link of this user's own is followed, as before",
       [](Env& env) {
         WriteBase(env);
         // The target does not exist yet, so the run has to create logs.txt through the link.
         ASSERT_EQ(::symlink("logs.txt", env.dir.PathOf("ZELPOR.LOG").c_str()), 0);
       },
       {}, 0, [](Env& env) { EXPECT_NE(env.dir.Read("logs.txt").find("*Begin > "), std::string::npos); }},
      {"a pipe swapped in for ZELPOR.LOG between its look-up and its open was refused only by a second check",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("ZELPOR.LOG", "an older run's lines\r\n");
         // The swap happens at the open, not during set-up, so the look-up before it still sees an
         // ordinary file.
         env.host.before_open = [&env](const std::string& path) {
           if (path.find("ZELPOR.LOG") == std::string::npos || env.dir.Read("ZELPOR.LOG").empty()) return;
           ::unlink(env.dir.PathOf("ZELPOR.LOG").c_str());
           ASSERT_EQ(::mkfifo(env.dir.PathOf("ZELPOR.LOG").c_str(), 0644), 0);
         };
       },
       {}, 5, [](Env& env) { EXPECT_EQ(env.dir.Read("bbs/MSGTXT.BBS"), env.texts); }},
      {"someone else's link swapped in for TRAFFIC.BBS between its look-up and its open was followed",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\0'));
         env.dir.Write("victim", "precious");
         env.host.foreign_link = "TRAFFIC.BBS";
         // Unlinking first lets the hook run again at a later open, where symlink would otherwise
         // fail because the name is taken.
         env.host.before_open = [&env](const std::string& path) {
           if (path.find("TRAFFIC.BBS") == std::string::npos) return;
           ::unlink(env.dir.PathOf("bbs/TRAFFIC.BBS").c_str());
           ASSERT_EQ(::symlink(env.dir.PathOf("victim").c_str(), env.dir.PathOf("bbs/TRAFFIC.BBS").c_str()), 0);
         };
       },
       {"RESET"}, 5, [](Env& env) { EXPECT_EQ(env.dir.Read("victim"), "precious"); }},
      {"a file put at ZELPOR.$$$ just before the run made it would have been written over",
       [](Env& env) {
         WriteBase(env);
         // The name is still free when the run looks, and the file appears only at the open that
         // is to create it. The Exists test keeps the hook from writing it twice.
         env.host.before_open = [&env](const std::string& path) {
           if (path.find("ZELPOR.$$$") != std::string::npos && !env.dir.Exists("bbs/ZELPOR.$$$"))
             env.dir.Write("bbs/ZELPOR.$$$", "someone's file");
         };
       },
       {}, 5,
       [](Env& env) {
         EXPECT_EQ(env.dir.Read("bbs/ZELPOR.$$$"), "someone's file");
         EXPECT_EQ(env.dir.Read("bbs/MSGTXT.BBS"), env.texts);
       }},
      {"ZELPOR.UND was read through someone else's link and put into the base",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("elsewhere.und", "ZUND");
         ASSERT_EQ(::symlink(env.dir.PathOf("elsewhere.und").c_str(), env.dir.PathOf("bbs/ZELPOR.UND").c_str()), 0);
         env.host.foreign_link = "ZELPOR.UND";
       },
       {}, 5, [](Env& env) { EXPECT_EQ(env.dir.Read("bbs/MSGTXT.BBS"), env.texts); }},
      {"a pipe as ZELPOR.CTL blocked the run for ever in its open",
       [](Env& env) {
         WriteBase(env);
         ::unlink(env.dir.PathOf("ZELPOR.CTL").c_str());
         ASSERT_EQ(::mkfifo(env.dir.PathOf("ZELPOR.CTL").c_str(), 0644), 0);
       },
       {}, 5, [](Env& env) { EXPECT_FALSE(env.dir.Exists("ZELPOR.LOG")); }},
      {"a report named after a pipe with no reader blocked the same way",
       [](Env& env) {
         WriteBase(env, false);
         // Opening a pipe for writing alone blocks until a reader comes, unless O_NONBLOCK is
         // given, and then it fails at once.
         ASSERT_EQ(::mkfifo(env.dir.PathOf("R.TXT").c_str(), 0644), 0);
       },
       {"REPORT", "R.TXT"}, 5, nullptr},
      {"a failed status of the opened log made it a device, written from offset 0",
       [](Env& env) {
         WriteBase(env);
         // These older lines are the evidence: a write from offset 0 would replace their first
         // bytes, so the file must come back unchanged.
         env.dir.Write("ZELPOR.LOG", "an older run's lines\r\n");
         env.host.fail_status_of_handles = true;
       },
       {}, 162, [](Env& env) { EXPECT_EQ(env.dir.Read("ZELPOR.LOG"), "an older run's lines\r\n"); }},
      {"a failed status call was taken for a missing file",
       [](Env& env) {
         WriteBase(env);
         env.host.FailLookupAt(1, EIO, true);
       },
       {}, 162, [](Env& env) { EXPECT_FALSE(env.dir.Exists("ZELPOR.LOG")); }},
      {"an unreadable directory was taken for a missing file",
       [](Env& env) {
         WriteBase(env);
         // The same failure point as the row before, but EACCES must end in status 5 where EIO
         // ends in 162, so the kind of error has to reach the status.
         env.host.FailLookupAt(1, EACCES, true);
       },
       {}, 5, nullptr},
      {"an interrupted truncation with no break ended the run as a break",
       [](Env& env) {
         WriteBase(env);
         // The \x1A at the end, the DOS end-of-file mark, gives the run something to cut off
         // before it appends. FailAt counts host calls from 1 and the trace from 0, so the ninth
         // call is trace()[8]; a call added earlier in the run shifts both, and the check then
         // shows it.
         env.dir.Write("ZELPOR.LOG", "an older run's lines\r\n\x1A");
         // open ZELPOR.CTL, read, read, close, lock MSGINFO.BBS, open ZELPOR.LOG, size, read, then the
         // truncation
         env.host.FailAt(9, Fault::kInterrupted);
       },
       {}, 0, [](Env& env) { EXPECT_EQ(env.host.trace()[8], "truncate ZELPOR.LOG"); }},
      {"an interrupted close with no break ended the run as a break",
       [](Env& env) {
         WriteBase(env);
         env.host.FailAt(4, Fault::kInterrupted);  // the close of ZELPOR.CTL
       },
       {}, 0, [](Env& env) { EXPECT_EQ(env.host.trace()[3], "close ZELPOR.CTL"); }},
      {"a read interrupted again and again was tried for ever",
       [](Env& env) {
         WriteBase(env);
         // One interruption is tolerated, as the two rows above show; here each retry is
         // interrupted as well, so the run must give up with status 161.
         env.host.FailAt(2, Fault::kInterrupted, true);  // the first read of ZELPOR.CTL
       },
       {}, 161, nullptr, false},  // the stop line's write is interrupted too
      {"a log cut in the middle of a line had the next separator glued to it",
       [](Env& env) {
         WriteBase(env);
         env.dir.Write("ZELPOR.LOG", "an older run's lines\r\n % MSG #12, Boa\x1A");
       },
       {}, 0,
       [](Env& env) {
         const std::string log = env.dir.Read("ZELPOR.LOG");
         // rfind with position 0 matches only at the start of the log. The line break after "Boa"
         // is the run's own, put where the \x1A stood, so that the separator starts a new line.
         EXPECT_EQ(log.rfind("an older run's lines\r\n % MSG #12, Boa\r\n---", 0), 0u) << log;
       }},
      {"a stamp at midnight read the date before and the time after it",
       [](Env& env) {
         WriteBase(env);
         // Each stamp must come from a single reading. Taking the date from the first and the time
         // from the second would give Dec 31, 2026 with 00:00:00, a moment a whole day in the
         // past.
         env.host.clock_readings = {{2026, 12, 31, 4, 23, 59, 59}, {2027, 1, 1, 5, 0, 0, 0},
                                    {2027, 1, 1, 5, 0, 0, 1}, {2027, 1, 1, 5, 0, 0, 2}};
       },
       {}, 0,
       [](Env& env) {
         const std::string log = env.dir.Read("ZELPOR.LOG");
         EXPECT_NE(log.find("Initialized at 23:59:59 on Thu, Dec 31, 2026\r\n"), std::string::npos) << log;
         EXPECT_NE(log.find("*Begin > Fri, Jan 1, 2027 @ 00:00:00\r\n"), std::string::npos) << log;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.today);
    // A fresh directory and host for each row keep its files, hooks and planned faults out of the
    // next one.
    TempDir dir;
    FakeHost host(dir.path());
    Env env{dir, host, "", ""};
    row.set_up(env);
    int status = -1;
    {
      // The inner block ends the watch before the checks, so its thread is joined and its
      // descriptors are closed by the time they read files.
      const PipeWatch watch(dir);
      status = RunZelpor(host, row.arguments);
      EXPECT_FALSE(watch.waited()) << "the run waited in the open of a pipe";
    }
    EXPECT_EQ(status, row.status);
    if (row.status != 0 && row.stop_line) {
      // "Runtime error " is 14 characters with its closing blank; the number after it is left to
      // the status check.
      EXPECT_EQ(host.standard_output.substr(0, 14), "Runtime error ");
    }
    if (row.check) row.check(env);
  }
}

}  // namespace
}  // namespace zelpor
