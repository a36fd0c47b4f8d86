// What a file is, decided on the file that was opened: a name swapped for a
// link to another file while runs go on never makes a run write that file;
// and the rules that depend on who runs, tried as an unprivileged user.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// One message rewritten on the first run, and one that fails on every run,
// so that every run counts, makes an undo log and writes its log.
void TwoMessages(Scenario& s, const Lines& more_control = {}) {
  s.base.Board(1, "General");
  s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home\r"}});
  s.base.Add({.number = 2, .board = 1, .records = {"No tear line here.\r"}});
  s.WriteBase();
  s.WriteStandardControl(more_control);
}

// As an unprivileged user: the process drops to nobody from root, and runs
// as it is otherwise.
int TestUser() { return ::geteuid() == 0 ? kUnprivilegedUser : -1; }

TEST(OpenSafelyTest, ASwappedNameNeverRedirectsAWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "the race needs root running Zelpor and another user swapping names";
  struct Case {
    const char* what;
    std::string name;  // in bbs/
    Lines arguments;
    Lines control;
    std::string regular;  // what the name holds when it is no link
  };
  const Case cases[] = {
      {"TRAFFIC.BBS", "TRAFFIC.BBS", {}, {}, std::string(400, '\0')},
      {"TRAFFIC.BBS with RESET", "TRAFFIC.BBS", {"RESET"}, {}, std::string(400, '\0')},
      {"ZELPOR.UND", "ZELPOR.UND", {}, {}, "not an undo log"},
      {"the name a new undo log is made under", "ZELPOR.$$$", {}, {}, "left over"},
      {"the log", "ZELPOR.LOG", {}, {"LogFile_Path bbs\\ZELPOR.LOG"}, "older lines\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    TwoMessages(s, c.control);
    // The base directory is writable by another user; the victim is root's,
    // beside it, and that user may not write it.
    ::chmod(s.dir.path().c_str(), 0755);
    ::chmod(s.dir.PathOf("bbs").c_str(), 0777);
    s.dir.Write("victim", "precious");
    ::chmod(s.dir.PathOf("victim").c_str(), 0644);
    const std::string name = s.dir.PathOf("bbs/" + c.name);
    const std::string file_side = s.dir.PathOf("bbs/.swap-file");
    const std::string link_side = s.dir.PathOf("bbs/.swap-link");
    const std::string victim = s.dir.PathOf("victim");
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedUser) != 0 || ::setuid(kUnprivilegedUser) != 0)
        ::_exit(1);
      for (;;) {
        const int fd = ::open(file_side.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0) {
          [[maybe_unused]] const ssize_t put = ::write(fd, c.regular.data(), c.regular.size());
          ::close(fd);
          ::rename(file_side.c_str(), name.c_str());
        }
        ::unlink(link_side.c_str());
        if (::symlink(victim.c_str(), link_side.c_str()) == 0) ::rename(link_side.c_str(), name.c_str());
      }
    }
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    int refused = 0;
    while (runs < 300 && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
      const BinaryRun run = s.Run(c.arguments);
      ++runs;
      refused += run.exit_status == 5 ? 1 : 0;
      ASSERT_NE(run.exit_status, 255) << run.standard_output << run.standard_error;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    std::printf("%s: %d runs, %d refused with 5\n", c.what, runs, refused);
    const std::string victim_now = s.dir.Read("victim");
    EXPECT_TRUE(victim_now == "precious") << "the victim was written: " << ::testing::PrintToString(victim_now.substr(0, 60));
    EXPECT_GE(runs, 20);
  }
}

TEST(OpenSafelyTest, TheRulesThatDependOnWhoRunsAsAnUnprivilegedUser) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> set_up;  // before the files are given to the user
    Lines arguments;
    int status;
    const char* reason;  // on standard error, or null
    std::function<void(const Scenario&)> check;
  };
  const Case cases[] = {
      {"a link of this user's own is followed",
       [](Scenario& s) {
         TwoMessages(s, {"LogFile_Path run.log"});
         ASSERT_EQ(::symlink("logs.txt", s.dir.PathOf("run.log").c_str()), 0);
       },
       {}, 0, nullptr,
       [](const Scenario& s) { EXPECT_NE(s.dir.Read("logs.txt").find("*Begin > "), std::string::npos); }},
      {"a link of another user's is not followed for writing",
       [](Scenario& s) {
         TwoMessages(s);
         s.dir.Write("victim", "precious");
         ASSERT_EQ(::symlink(s.dir.PathOf("victim").c_str(), s.dir.PathOf("bbs/TRAFFIC.BBS").c_str()), 0);
       },
       {"RESET"}, 5, "a symbolic link owned by neither root nor this user",
       [](const Scenario& s) { EXPECT_EQ(s.dir.Read("victim"), "precious"); }},
      {"a read-only MSGTXT.BBS",
       [](Scenario& s) {
         TwoMessages(s);
         s.dir.MakeReadOnly("bbs/MSGTXT.BBS");
       },
       {}, 5, "no write permission", nullptr},
      {"a log directory the user may not write",
       [](Scenario& s) {
         TwoMessages(s, {"LogFile_Path logs/zelpor.log"});
         s.dir.MakeDirectory("logs");
         ::chmod(s.dir.PathOf("logs").c_str(), 0555);
       },
       {}, 5, nullptr, [](const Scenario& s) { EXPECT_FALSE(s.dir.Exists("logs/zelpor.log")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    c.set_up(s);
    const std::string texts = s.Texts();
    const int user = TestUser();
    if (user >= 0) {
      s.dir.GiveTo(user);
      // The other user's link: made by someone who is neither root nor this user.
      if (std::string(c.what).find("another user's") != std::string::npos)
        ::lchown(s.dir.PathOf("bbs/TRAFFIC.BBS").c_str(), 4242, 4242);
    } else if (std::string(c.what).find("another user's") != std::string::npos) {
      GTEST_SKIP() << "a link of another user's needs root to make";
    }
    const BinaryRun run = RunZelporBinary(s.dir.path(), c.arguments, nullptr, user);
    EXPECT_EQ(run.exit_status, c.status) << run.standard_output << run.standard_error;
    if (c.reason != nullptr) {
      EXPECT_NE(run.standard_error.find(c.reason), std::string::npos) << run.standard_error;
    }
    if (c.status != 0) {
      EXPECT_EQ(s.Texts(), texts);
    }
    if (c.check) c.check(s);
  }
}

}  // namespace
}  // namespace zelpor::testing
