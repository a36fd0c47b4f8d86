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
#include <map>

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

// The same two messages in a directory of the test's choosing, with a
// control file of the standard texts and these lines.
void TwoMessagesIn(Scenario& s, const std::string& directory, const Lines& control_lines) {
  s.base.Board(1, "General");
  s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home\r"}});
  s.base.Add({.number = 2, .board = 1, .records = {"No tear line here.\r"}});
  s.base.WriteTo(s.dir.PathOf(directory));
  std::vector<std::string> control = {std::string("Find_String ") + kOld, std::string("Replace_String ") + kNew};
  control.insert(control.end(), control_lines.begin(), control_lines.end());
  s.dir.Write("ZELPOR.CTL", ControlFile(control));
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
    const char* link = nullptr;  // a link set_up made, given to link_owner
    int link_owner = 0;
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
       [](const Scenario& s) { EXPECT_EQ(s.dir.Read("victim"), "precious"); }, "bbs/TRAFFIC.BBS", 4242},
      {"a link of root's is followed, for writing too",
       [](Scenario& s) {
         TwoMessages(s, {"LogFile_Path run.log"});
         ASSERT_EQ(::symlink("logs.txt", s.dir.PathOf("run.log").c_str()), 0);
       },
       {}, 0, nullptr,
       [](const Scenario& s) { EXPECT_NE(s.dir.Read("logs.txt").find("*Begin > "), std::string::npos); }, "run.log",
       0},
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
      if (c.link != nullptr) {
        ASSERT_EQ(::lchown(s.dir.PathOf(c.link).c_str(), c.link_owner, c.link_owner), 0);
      }
    } else if (c.link != nullptr) {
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

// A user who owns the directory that holds the base directory (or a
// directory on the log's path) swaps it for a link to root's directory, in a
// loop while root runs, or once before: root's directory never changes. The
// run holds the base directory it opened, and follows no link on a path that
// neither root nor it owns.
TEST(OpenSafelyTest, ASwappedDirectoryOnThePathNeverRedirectsARun) {
  if (::geteuid() != 0) GTEST_SKIP() << "the race needs root running Zelpor and another user swapping directories";
  struct Case {
    const char* what;
    std::string swapped;  // in parent/, which the other user owns
    Lines control;
  };
  const Case cases[] = {
      {"the base directory", "bbs", {"QuickBBS_Path parent\\bbs"}},
      {"a directory on the log's path", "logs", {"QuickBBS_Path parent\\bbs", "LogFile_Path parent\\logs\\ZELPOR.LOG"}},
  };
  for (const Case& c : cases) {
    for (const bool once : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (once ? ", swapped once before the run" : ", swapped in a loop"));
      Scenario s;
      TwoMessagesIn(s, "parent/bbs", c.control);
      s.dir.MakeDirectory("parent/logs");
      // Root's other directory, with a base and a log of its own.
      s.base.WriteTo(s.dir.PathOf("victim"));
      s.dir.Write("victim/TRAFFIC.BBS", std::string(400, '\0'));
      s.dir.Write("victim/ZELPOR.LOG", "root's own lines\r\n");
      ::chmod(s.dir.path().c_str(), 0755);
      ::chmod(s.dir.PathOf("victim").c_str(), 0755);
      ASSERT_EQ(::lchown(s.dir.PathOf("parent").c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
      ::chmod(s.dir.PathOf("parent").c_str(), 0755);
      const std::map<std::string, std::string> victim_before = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : s.dir.Names("victim")) files[name] = s.dir.Read("victim/" + name);
        return files;
      }();
      const std::string name = s.dir.PathOf("parent/" + c.swapped);
      const std::string aside = s.dir.PathOf("parent/.aside");
      const std::string link = s.dir.PathOf("parent/.link");
      const auto as_other_user = [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedUser) == 0 && ::setuid(kUnprivilegedUser) == 0;
      };
      const auto swap_in_link = [&] {
        ::unlink(link.c_str());
        if (::symlink("../victim", link.c_str()) != 0) return;
        if (::rename(name.c_str(), aside.c_str()) == 0 && ::rename(link.c_str(), name.c_str()) != 0)
          ::rename(aside.c_str(), name.c_str());
      };
      const auto swap_back = [&] {
        if (::unlink(name.c_str()) == 0) ::rename(aside.c_str(), name.c_str());
      };
      pid_t swapper = -1;
      if (once) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          if (!as_other_user()) ::_exit(1);
          swap_in_link();
          ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(std::filesystem::is_symlink(name)) << "the other user made the link";
      } else {
        swapper = ::fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
          if (!as_other_user()) ::_exit(1);
          for (;;) {
            swap_in_link();
            swap_back();
          }
        }
      }
      const auto start = std::chrono::steady_clock::now();
      int runs = 0;
      int refused = 0;
      const int wanted = once ? 3 : 300;
      while (runs < wanted && std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
        const BinaryRun run = s.Run();
        ++runs;
        if (run.exit_status == 5) {
          ++refused;
          EXPECT_NE(run.standard_error.find("on the way belongs to user 65534, neither root nor this user"),
                    std::string::npos)
              << run.standard_error;
        }
        ASSERT_NE(run.exit_status, 255) << run.standard_output << run.standard_error;
        if (once) {
          EXPECT_EQ(run.exit_status, 5) << run.standard_error;
        }
      }
      if (swapper > 0) {
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
      }
      std::printf("%s%s: %d runs, %d refused with 5\n", c.what, once ? " (once)" : "", runs, refused);
      std::map<std::string, std::string> victim_after;
      for (const std::string& file : s.dir.Names("victim")) victim_after[file] = s.dir.Read("victim/" + file);
      EXPECT_EQ(victim_after, victim_before) << "root's other directory changed";
      EXPECT_GE(runs, once ? 3 : 20);
    }
  }
}

// Each symbolic link on a path, in its middle and at its end, owned by root,
// by the user who runs, or by another user: only the last is not followed,
// and the stop names it and its owner.
TEST(OpenSafelyTest, ALinkOnAPathIsFollowedOnlyWhenRootOrTheRunningUserOwnsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of root's and of another user's need root to make";
  struct Where {
    const char* what;
    Lines control;
    const char* link;    // made in the scratch directory
    const char* target;  // what it points at
  };
  const Where places[] = {
      {"in the middle of QuickBBS_Path", {"QuickBBS_Path L\\bbs"}, "L", "real"},
      {"at the end of QuickBBS_Path", {"QuickBBS_Path L"}, "L", "real/bbs"},
      {"in the middle of LogFile_Path", {"QuickBBS_Path real\\bbs", "LogFile_Path L\\ZELPOR.LOG"}, "L", "logs"},
  };
  struct Owner {
    const char* what;
    int user;
    bool followed;
  };
  const Owner owners[] = {
      {"owned by root", 0, true},
      {"owned by the user who runs", kUnprivilegedUser, true},
      {"owned by another user", 4242, false},
  };
  for (const Where& where : places) {
    SCOPED_TRACE(where.what);
    for (const Owner& owner : owners) {
      SCOPED_TRACE(owner.what);
      Scenario s;
      TwoMessagesIn(s, "real/bbs", where.control);
      s.dir.MakeDirectory("logs");
      ASSERT_EQ(::symlink(where.target, s.dir.PathOf(where.link).c_str()), 0);
      s.dir.GiveTo(kUnprivilegedUser);
      ASSERT_EQ(::lchown(s.dir.PathOf(where.link).c_str(), static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.user)),
                0);
      const std::string texts = s.dir.Read("real/bbs/MSGTXT.BBS");
      const BinaryRun run = RunZelporBinary(s.dir.path(), {}, nullptr, kUnprivilegedUser);
      if (owner.followed) {
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_NE(s.dir.Read("real/bbs/MSGTXT.BBS"), texts) << "the message was rewritten";
      } else {
        EXPECT_EQ(run.exit_status, 5) << run.standard_error;
        EXPECT_NE(run.standard_error.find("the symbolic link L on the way belongs to user 4242, neither root nor "
                                          "this user (error 5)"),
                  std::string::npos)
            << run.standard_error;
        EXPECT_EQ(s.dir.Read("real/bbs/MSGTXT.BBS"), texts);
        EXPECT_FALSE(s.dir.Exists("logs/ZELPOR.LOG"));
      }
    }
  }
}

// A file the run reads as a file, a device in its place: refused as a
// directory or a pipe is, never read without end. The run is ended after a
// while where it would read for ever.
TEST(OpenSafelyTest, ADeviceWhereAFileIsReadIsRefused) {
  for (const char* name : {"ZELPOR.CTL", "bbs/MSGTXT.BBS", "bbs/MSGHDR.BBS", "bbs/ECHOMAIL.BBS"}) {
    SCOPED_TRACE(name);
    Scenario s;
    TwoMessages(s);
    const std::string texts = s.Texts();
    ASSERT_EQ(::unlink(s.dir.PathOf(name).c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", s.dir.PathOf(name).c_str()), 0);
    const BinaryRun run = RunZelporBinaryAtMost(20, s.dir.path(), {});
    EXPECT_EQ(run.exit_status, 5) << run.standard_error;
    EXPECT_NE(run.standard_error.find(": a device, not a file (error 5)"), std::string::npos) << run.standard_error;
    if (std::string(name) != "bbs/MSGTXT.BBS") {
      EXPECT_TRUE(s.Texts() == texts);
    }
  }
}

// Paths that once went wrong: a link loop on the base's path ends the run
// (it once walked for ever); a link in the middle of a path is followed to
// its target (it was once put after the rest of the path); a log in a
// directory whose name begins with the base's is written there (the held
// base once took it for one of its own).
TEST(OpenSafelyTest, LinksAndSiblingsOnTheWayAreWalkedAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> set_up;
    int status;
    const char* log;  // where the log must be, or null
    const char* texts;  // the MSGTXT.BBS that must be rewritten, or null
    Lines arguments = {};
  };
  const Case cases[] = {
      {"a link loop on the base's path",
       [](Scenario& s) {
         ASSERT_EQ(::symlink("loop", s.dir.PathOf("loop").c_str()), 0);
         s.WriteStandardControl({"QuickBBS_Path loop\\bbs"});
       },
       3, nullptr, nullptr},
      {"a link loop as the directory -C names",
       [](Scenario& s) { ASSERT_EQ(::symlink("loop", s.dir.PathOf("loop").c_str()), 0); }, 3, nullptr, nullptr,
       {"-C", "loop"}},
      {"a link in the middle of the base's path",
       [](Scenario& s) {
         s.dir.MakeDirectory("real");
         ASSERT_EQ(::rename(s.dir.PathOf("bbs").c_str(), s.dir.PathOf("real/bbs").c_str()), 0);
         ASSERT_EQ(::symlink("real", s.dir.PathOf("mid").c_str()), 0);
         s.WriteStandardControl({"QuickBBS_Path mid\\bbs"});
       },
       0, "ZELPOR.LOG", "real/bbs/MSGTXT.BBS"},
      {"a link in the middle of the log's path, below the base",
       [](Scenario& s) {
         s.dir.MakeDirectory("logs");
         s.dir.MakeDirectory("logs/night");
         ASSERT_EQ(::symlink("../logs", s.dir.PathOf("bbs/lnk").c_str()), 0);
         s.WriteStandardControl({"LogFile_Path bbs\\lnk\\night\\ZELPOR.LOG"});
       },
       0, "logs/night/ZELPOR.LOG", "bbs/MSGTXT.BBS"},
      {"a log beside the base in a directory whose name begins with the base's",
       [](Scenario& s) {
         s.dir.MakeDirectory("bbs2");
         s.WriteStandardControl({"LogFile_Path bbs2\\ZELPOR.LOG"});
       },
       0, "bbs2/ZELPOR.LOG", "bbs/MSGTXT.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    TwoMessages(s);
    const std::string texts = s.Texts();
    c.set_up(s);
    const BinaryRun run = RunZelporBinaryAtMost(20, s.dir.path(), c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.standard_output << run.standard_error;
    if (c.log != nullptr) {
      EXPECT_TRUE(s.dir.Exists(c.log)) << "no log at " << c.log;
      if (std::string(c.log) != "ZELPOR.LOG") {
        EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG"));
      }
    }
    if (c.texts != nullptr) {
      EXPECT_NE(s.dir.Read(c.texts), texts) << "the message was rewritten there";
    }
  }
}

}  // namespace
}  // namespace zelpor::testing
