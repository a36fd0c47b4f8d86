// The whole run through the real binary, with no terminal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// Five lines make up the whole log of such a run: the header, a separator, the begin line, the one
// complaint and the end line with a count of 0. The run still exits with 0, so a missing control
// file is not a stop.
TEST(RunTest, WithoutAControlFileTheRunOnlyLogs) {
  Scenario s;
  const BinaryRun run = s.Run();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
  const Lines lines = SplitLines(s.Log());
  // Asserted, not just expected, because the checks below index up to lines[4].
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Zelpor v1\\.07/t Log Initialized at [0-9:]{8} on .*")));
  EXPECT_EQ(lines[1], std::string(69, '-'));
  EXPECT_TRUE(IsBeginLine(lines[2])) << lines[2];
  EXPECT_EQ(lines[3], " @ ZELPOR.CTL File Missing, Cannot Process");
  EXPECT_TRUE(IsEndLine(lines[4], 0)) << lines[4];
  // Checked on the raw log, since the split lines compared above carry no line ending.
  EXPECT_EQ(s.Log().substr(s.Log().size() - 2), "\r\n");
  EXPECT_FALSE(s.dir.Exists("TRAFFIC.BBS"));
}

TEST(RunTest, MissingFilesGetTheirLinesInAFixedOrder) {
  const std::string files[] = {"MSGHDR.BBS", "MSGTXT.BBS", "CONFIG.BBS", "ECHOMAIL.BBS"};
  // Bit i of the mask stands for files[i], so the 16 values cover every combination. Mask 5
  // (binary 0101) removes MSGHDR.BBS and CONFIG.BBS and expects their two lines in that order.
  for (int missing = 0; missing < 16; ++missing) {
    SCOPED_TRACE("missing mask " + std::to_string(missing));
    Scenario s;
    s.base.Add({.records = {"--- OLD\r"}});
    s.WriteBase();
    s.WriteStandardControl();
    Lines expected;
    for (int i = 0; i < 4; ++i) {
      if ((missing & (1 << i)) == 0) continue;
      ::unlink(s.dir.PathOf("bbs/" + files[i]).c_str());
      if (i < 3) expected.push_back(" @ " + files[i] + " File Missing Or Not In Path");
    }
    // Bit 8 is ECHOMAIL.BBS, which has a wording of its own. The loop leaves it out with i < 3,
    // and its line is expected after those of the other three.
    if ((missing & 8) != 0) expected.push_back(" * ECHOMAIL.BBS File Missing, Nothing To Do");
    if (missing == 0) expected.push_back(" % MSG #1, Board #1 *  * Normal Done.");
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(s.Body(), expected);
    EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), missing == 0 ? 1 : 0));
    EXPECT_EQ(s.Traffic().size(), layout::kTrafficSize) << "the counters are loaded before the files are tested";
  }
}

// The end line's number is the length of the list, not the number of messages logged or rewritten:
// without Find_String or Replace_String five entries still count as 5, though no message line is
// written.
TEST(RunTest, EndLineCountsEveryListedEntry) {
  struct Case {
    const char* what;
    // The list as raw bytes, two for each entry. Ten zero bytes are five entries that all name
    // header 0, the one message of the base.
    std::string echomail;
    Lines control;
    int processed;
    std::size_t message_lines;
  };
  const Case cases[] = {
      {"empty list", "", {"QuickBBS_Path bbs", "Find_String x", "Replace_String y"}, 0, 0},
      {"no Find_String", std::string(10, '\0'), {"QuickBBS_Path bbs", "Replace_String y"}, 5, 0},
      {"no Replace_String", std::string(10, '\0'), {"QuickBBS_Path bbs", "Find_String x"}, 5, 0},
      {"five entries handled", std::string(10, '\0'), {"QuickBBS_Path bbs", "Find_String x", "Replace_String y"}, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.base.AddUnlisted({.attributes = 0, .records = {"text"}});
    s.WriteBase();
    // Written after the base, so that this list is the one the run reads. The message itself was
    // added unlisted.
    s.dir.Write("bbs/ECHOMAIL.BBS", c.echomail);
    s.dir.Write("ZELPOR.CTL", ControlFile(c.control));
    const std::string texts = s.Texts();
    EXPECT_EQ(s.Run().exit_status, 0);
    EXPECT_EQ(s.Body().size(), c.message_lines);
    EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), c.processed)) << SplitLines(s.Log()).back();
    EXPECT_EQ(s.Texts(), texts);
  }
}

// One message for each outcome, and the first listed again at the end. The body must follow the
// order of the list, whatever the message numbers are.
TEST(RunTest, EachListedMessageGetsOneLineInListOrder) {
  Scenario s;
  s.base.Board(3, "General").Board(200, std::string(38, 'z'));
  s.base.Add({.number = 12, .board = 3, .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  // The lowest 16-bit signed number, which must show its minus sign in the log.
  s.base.Add({.number = -32768, .attributes = 33, .board = 3, .records = {"--- OLD\r"}});
  s.base.Add({.number = 7, .attributes = 0, .board = 0, .records = {"--- OLD\r"}});
  // Messages 7 and 8 hold the text to find and are still reported without a tear line, so the text
  // alone does not decide. Their boards, 0 and 201, lie just outside the 200 that have counters,
  // and neither has a name to show.
  s.base.Add({.number = 8, .attributes = 64, .board = 201, .records = {"--- OLD\r"}});
  s.base.Add({.number = 9, .board = 200, .records = {"no tear line\r"}});
  s.base.List(0);  // listed twice: the second time it was rewritten already
  s.WriteBase();
  s.WriteStandardControl();
  EXPECT_EQ(s.Run().exit_status, 0);
  const Lines expected = {
      " % MSG #12, Board #3 * General * Normal Done.",
      " ! MSG #-32768, Board #3 * General * Message Was Deleted",
      " ! MSG #7, Board #0 *  * Tearline Was Not Found",
      " ! MSG #8, Board #201 *  * Tearline Was Not Found",
      " ! MSG #9, Board #200 * " + std::string(38, 'z') + " * Processing Failed",
      " ! MSG #12, Board #3 * General * Already Rewritten",
  };
  EXPECT_EQ(s.Body(), expected);
  // Five messages but six entries: the repeated one counts again here, though not in the counters
  // below.
  EXPECT_TRUE(IsEndLine(SplitLines(s.Log()).back(), 6));
  // Boards 3 and 200 counted once each: the last board has its counter too.
  std::string counted(layout::kTrafficSize, '\0');
  // Message 12 counts for board 3 because it was rewritten, and message 9 for board 200 although
  // it failed. The deleted one, the two without a tear line and the repeated listing add nothing.
  // Counters are two bytes each from board 1 on, so board 200 has the last two of the 400.
  PutU16At(counted, layout::Counter(3), 1);
  PutU16At(counted, layout::Counter(200), 1);
  EXPECT_EQ(s.Traffic(), counted);
}

// Every message of the sample base listed twice, its every kind of rewrite
// among them (a two-record one too): each rewritten once and counted once,
// as with the list once; the second listing finds it rewritten. A message
// that fails is counted at each listing, as always.
TEST(RunTest, EveryMessageListedTwiceIsRewrittenAndCountedOnce) {
  Scenario once;
  SampleBase(once);
  ASSERT_EQ(once.Run().exit_status, 0);
  Scenario twice;
  SampleBase(twice);
  const std::string list = twice.dir.Read("bbs/ECHOMAIL.BBS");
  // The whole list follows itself, so entry i of the second half is the same message as entry i of
  // the first. The comparison of the log lines below relies on this.
  twice.dir.Write("bbs/ECHOMAIL.BBS", list + list);
  ASSERT_EQ(twice.Run().exit_status, 0);
  EXPECT_EQ(twice.Texts(), once.Texts());
  const Lines first = once.Body();
  // The expected counters start from those of the single listing. Each failed message then adds
  // one more to its board, since it was not rewritten and the second listing tries it again.
  std::string counted = once.Traffic();
  for (const std::string& line : first) {
    if (line.find("* Processing Failed") == std::string::npos) continue;
    // "Board #" is seven characters long, so the number starts 7 past its position, and atoi stops
    // at the space after it.
    const int board = std::atoi(line.c_str() + line.find("Board #") + 7);
    PutU16At(counted, layout::Counter(board), static_cast<std::uint16_t>(U16At(counted, layout::Counter(board)) + 1));
  }
  EXPECT_EQ(twice.Traffic(), counted);
  const Lines body = twice.Body();
  // Asserted because the iterators and indexes below need both halves to be there.
  ASSERT_EQ(body.size(), 2 * first.size());
  EXPECT_EQ(Lines(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
  for (std::size_t i = first.size(); i < body.size(); ++i) {
    // Only messages rewritten in the first half must now read as already rewritten. The other
    // lines of the second half are not compared here.
    if (first[i - first.size()].rfind(" % ", 0) == 0) {
      EXPECT_NE(body[i].find("* Already Rewritten"), std::string::npos) << body[i];
    }
  }
}

TEST(RunTest, ASecondRunAppendsItsBlockWithoutAHeaderAndCutsACtrlZ) {
  Scenario s;
  s.dir.Write("ZELPOR.LOG", "old text\r\n\x1A");
  EXPECT_EQ(s.Run().exit_status, 0);
  EXPECT_EQ(s.Run().exit_status, 0);
  const Lines lines = SplitLines(s.Log());
  // One old line and two blocks of four (separator, begin, complaint, end) make nine. A log that
  // already exists gets no header.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "old text");
  EXPECT_EQ(lines[1], std::string(69, '-'));
  EXPECT_TRUE(IsEndLine(lines[4], 0));
  EXPECT_EQ(lines[5], std::string(69, '-')) << "the separator follows the last end line directly";
  EXPECT_EQ(s.Log().find('\x1A'), std::string::npos);
}

TEST(RunTest, TheLogPathComesFromTheControlFile) {
  Scenario s;
  s.dir.MakeDirectory("logs");
  // The directory is made as "logs" and named here as "LOGS" with a backslash, so the run has to
  // match a DOS path whatever its case.
  s.dir.Write("ZELPOR.CTL", ControlFile({"LogFile_Path LOGS\\run.log"}));
  EXPECT_EQ(s.Run().exit_status, 0);
  EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG"));
  // Four body lines, one for each base file missing from the current directory.
  EXPECT_EQ(LastBlockBody(s.dir.Read("logs/run.log")).size(), 4u);
  EXPECT_TRUE(s.dir.Exists("TRAFFIC.BBS")) << "with no QuickBBS_Path the base is the current directory";
}

TEST(RunTest, AHeaderPastTheEndOfMsghdrStopsWith100) {
  Scenario s;
  s.base.Add({.records = {"--- OLD\r"}});
  // List takes the position of a header, not a message number. MSGHDR.BBS holds one header, at
  // position 0, so the second entry points past its end.
  s.base.List(7);
  s.WriteBase();
  s.WriteStandardControl();
  const BinaryRun run = s.Run();
  EXPECT_EQ(run.exit_status, 100);
  EXPECT_TRUE(std::regex_match(run.standard_output, std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << run.standard_output;
  // The message ahead of the stop is rewritten, logged and counted; nothing
  // after the stop is.
  EXPECT_EQ(RecordText(s.Texts(), 0), "--- NEW 2.0\r");
  EXPECT_EQ(s.Body(), (Lines{" % MSG #1, Board #1 *  * Normal Done."}));
  // The counters are written even though the run stops. Board 1 has the first two bytes, low byte
  // first, so a count of 1 is one 1 byte followed by 399 zeros.
  EXPECT_EQ(s.Traffic(), std::string(1, '\1') + std::string(399, '\0'));
  EXPECT_EQ(LastLineStartingWith(s.Log(), "*End"), "");
}

TEST(RunTest, FileFaultsStopWithTheirNumbers) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> damage;
    int status;
    // Root is not held back by a file's permission bits, yet the same status is expected of both
    // users, so the run has to refuse a read-only file by its own check as well.
    bool depends_on_who_runs = false;  // also run as an unprivileged user when the tests run as root
  };
  const Case cases[] = {
      {"read-only CONFIG.BBS", [](Scenario& s) { s.dir.MakeReadOnly("bbs/CONFIG.BBS"); }, 5, true},
      {"read-only MSGHDR.BBS", [](Scenario& s) { s.dir.MakeReadOnly("bbs/MSGHDR.BBS"); }, 5, true},
      {"short CONFIG.BBS", [](Scenario& s) { s.dir.Write("bbs/CONFIG.BBS", std::string(9710, 'c')); }, 100},
      {"odd ECHOMAIL.BBS", [](Scenario& s) { s.dir.Write("bbs/ECHOMAIL.BBS", std::string(3, '\0')); }, 100},
      {"text past the end of MSGTXT.BBS", [](Scenario& s) { s.dir.Write("bbs/MSGTXT.BBS", ""); }, 100},
      {"log in a missing directory",
       [](Scenario& s) { s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path bbs", "LogFile_Path NODIR\\X.LOG"})); }, 3},
      {"read-only TRAFFIC.BBS",
       [](Scenario& s) {
         // The file gets its full size first, so that being read-only is its only fault.
         s.dir.Write("bbs/TRAFFIC.BBS", std::string(layout::kTrafficSize, '\0'));
         s.dir.MakeReadOnly("bbs/TRAFFIC.BBS");
       },
       5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -1 stands for the user running the tests, so no change of user is made.
    std::vector<int> users = {-1};
    if (c.depends_on_who_runs && ::geteuid() == 0) users.push_back(kUnprivilegedUser);
    for (const int user : users) {
      SCOPED_TRACE(user < 0 ? "as this user" : "as an unprivileged user");
      Scenario s;
      s.base.Add({.records = {"--- OLD\r"}});
      s.WriteBase();
      s.WriteStandardControl();
      // The damage comes after the base and the control file are written, because it replaces or
      // restricts them. Ownership is handed over last, so that files made by the damage go along.
      c.damage(s);
      if (user >= 0) s.dir.GiveTo(user);
      const BinaryRun run = RunZelporBinary(s.dir.path(), {}, nullptr, user);
      EXPECT_EQ(run.exit_status, c.status);
      char expected[24];
      std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.status);
      // The fixed part is 21 characters: 14 for "Runtime error ", 3 for the padded number and 4
      // for " at ". The address after it is left out.
      EXPECT_EQ(run.standard_output.substr(0, 21), expected);
      EXPECT_EQ(LastLineStartingWith(s.Log(), "*End"), "");
      if (c.status == 3) {
        EXPECT_FALSE(s.dir.Exists("bbs/TRAFFIC.BBS")) << "the log opens first: a run that cannot open it changes nothing";
      }
    }
  }
}

TEST(RunTest, AStopCausedByASettingNamesIt) {
  struct Case {
    std::vector<std::string> control;
    std::string reason;  // after the directory's absolute name, when a "{}" stands for it
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {{"QuickBBS_Path bbs2", "Find_String --- OLD", "Replace_String --- NEW"},
       "zelpor: QuickBBS_Path bbs2 ({}/bbs2): no such directory (error 3)\n"},
      {{"QuickBBS_Path bbs", "LogFile_Path logs\\zelpor.log", "Find_String --- OLD", "Replace_String --- NEW"},
       "zelpor: LogFile_Path logs\\zelpor.log: no such directory logs (error 3)\n"},
      // The report's name, as the run takes it (upper-cased), with its directory.
      {{"QuickBBS_Path bbs", "Find_String --- OLD", "Replace_String --- NEW"},
       "zelpor: REPORT REPORTS/WEEKLY.TXT: no such directory REPORTS (error 3)\n",
       {"REPORT", "reports/weekly.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control[1]);
    Scenario s;
    s.base.Add({.records = {"--- OLD\r"}});
    s.WriteBase();
    s.dir.Write("ZELPOR.CTL", ControlFile(c.control));
    // A report is written only where there is no list.
    if (!c.arguments.empty()) ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
    const BinaryRun run = s.Run(c.arguments);
    EXPECT_EQ(run.exit_status, 3);
    std::string reason = c.reason;
    // The temporary directory's name is known only now, so it is put in here. The result must
    // equal the whole of standard error, which rules out further lines.
    if (const std::size_t at = reason.find("{}"); at != std::string::npos) reason.replace(at, 2, s.dir.path());
    EXPECT_EQ(run.standard_error, reason);
  }
}

TEST(RunTest, AConsoleBreakEndsTheRunWith255AndNoMessage) {
  // ZELPOR.CTL names a terminal device that the test holds the other end of:
  // the run opens it and reads what the test writes, then waits for more,
  // and the break arrives while it waits.
  struct Case {
    const char* what;
    int signal_number;
    std::string first_line;
  };
  const Case cases[] = {
      {"SIGINT after the first line", SIGINT, "Find_String x\r\n"},
      {"SIGHUP after the first line", SIGHUP, "Find_String x\r\n"},
      {"SIGTERM before any line, whether the run is in its read yet or not", SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // In raw mode the terminal passes bytes on as written, with no echo, no line editing and no
    // change of the carriage return.
    struct termios raw;
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ASSERT_EQ(::symlink(::ttyname(slave), s.dir.PathOf("ZELPOR.CTL").c_str()), 0);
    BinaryRun run;
    // Set by the callback on the runner thread and read by this one, hence atomic. The sleep below
    // gives the run time to start, as kill with a pid of 0 would signal the test's own process
    // group.
    std::atomic<pid_t> child{0};
    // RunZelporBinary returns only when the run has ended, so it needs a thread of its own while
    // this one writes and sends the signal.
    std::thread runner([&] { run = RunZelporBinary(s.dir.path(), {}, [&](pid_t pid) { child = pid; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!c.first_line.empty()) {
      EXPECT_EQ(::write(master, c.first_line.data(), c.first_line.size()), static_cast<ssize_t>(c.first_line.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child.load(), c.signal_number);
    // The result may be read only after the join. Both ends of the terminal stay open until then,
    // so that it is the signal that ends the run's read and not a hang-up.
    runner.join();
    ::close(slave);
    ::close(master);
    // An ordinary exit status together with a line naming the signal shows that the run handles
    // the signal itself.
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.standard_output, "");
    const char* name = c.signal_number == SIGINT ? "SIGINT" : c.signal_number == SIGHUP ? "SIGHUP" : "SIGTERM";
    EXPECT_EQ(run.standard_error, std::string("zelpor: stopped by ") + name + " (255)\n");
    // The run was still reading the control file, which may name the log's path, so no log has
    // been opened yet.
    EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG"));
  }
}

}  // namespace
}  // namespace zelpor::testing
