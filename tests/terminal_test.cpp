// The panel as a sysop sees it: the real binary in an 80x25 tmux pane.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

class TmuxPane {
 public:
  // Runs the command in a new pane, 80x25 unless told otherwise, as in an
  // xterm in a UTF-8 locale unless the command says otherwise; a file marks
  // its end, so that nothing is printed on the pane after it.
  explicit TmuxPane(const std::string& command, int columns = 80, int rows = 25)
      : socket_("zelpor-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_)),
        ended_("/tmp/" + socket_ + ".ended") {
    ::unlink(ended_.c_str());
    Shell(Tmux() + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
          " -s pane 'unset LC_ALL LC_CTYPE; export LANG=C.UTF-8 TERM=xterm-256color; " + command + "; touch " +
          ended_ + "; sleep 30' 2>&1");
  }

  // Waits until the command has ended.
  bool WaitForEnd() const {
    for (int i = 0; i < 200; ++i) {
      if (::access(ended_.c_str(), F_OK) == 0) {
        // tmux takes in what the command wrote on its own time.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  ~TmuxPane() {
    Shell(Tmux() + " kill-server 2>/dev/null");
    ::unlink(ended_.c_str());
  }

  // Types into the pane, as tmux send-keys takes them ("Enter", "C-z").
  void SendKeys(const std::string& keys) { Shell(Tmux() + " send-keys -t pane " + keys); }
  std::string Capture(bool colours) { return Shell(Tmux() + " capture-pane -p " + (colours ? "-e " : "") + "-t pane"); }
  // With what scrolled off the top.
  std::string CaptureWithHistory() { return Shell(Tmux() + " capture-pane -p -S - -t pane"); }
  void Resize(int columns, int rows) {
    Shell(Tmux() + " resize-window -t pane -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  std::string Cursor() { return Shell(Tmux() + " display -p -t pane '#{cursor_x},#{cursor_y},#{cursor_flag}'"); }

 private:
  std::string Tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string socket_;
  std::string ended_;
  static inline int count_ = 0;
};

// One listed message to rewrite, and the standard control file.
void OneMessage(Scenario& s) {
  s.base.Add({.records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.WriteBase();
  s.WriteStandardControl();
}

// A pane's capture with its colours (capture-pane -e), as text: each
// character drawn in the terminal's own colours as it is, every other one as
// '#'. tmux writes a colour's change where it next matters, so a line's
// sequences say nothing by themselves about where the colours end.
std::string InTerminalColours(const std::string& capture) {
  std::string text;
  bool plain_foreground = true;
  bool plain_background = true;
  bool attributes = false;
  for (std::size_t at = 0; at < capture.size();) {
    if (capture.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = capture.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> codes;
        for (std::size_t p = at + 2; p <= end; ++p) {
          codes.push_back(std::atoi(capture.c_str() + p));
          p = capture.find_first_of(";m", p);
        }
        for (std::size_t i = 0; i < codes.size(); ++i) {
          const int code = codes[i];
          if (code == 0) {
            plain_foreground = plain_background = true;
            attributes = false;
          } else if (code == 39) {
            plain_foreground = true;
          } else if (code == 49) {
            plain_background = true;
          } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            plain_foreground = false;
          } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
            plain_background = false;
          } else if (code == 38 || code == 48) {
            // 38;5;n or 38;2;r;g;b
            (code == 38 ? plain_foreground : plain_background) = false;
            i += i + 1 < codes.size() && codes[i + 1] == 5 ? 2 : 4;
          } else if (code >= 1 && code <= 9) {
            attributes = true;
          } else if (code >= 22 && code <= 29) {
            attributes = false;
          }
        }
      }
      at = end + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(capture[at]);
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (byte == '\n' || (plain_foreground && plain_background && !attributes)) {
      text += capture.substr(at, length);
    } else {
      text += '#';
    }
    at += length;
  }
  return text;
}

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TEST(TerminalTest, ACompletedRunLeavesThePanelAndTheCursorUnderIt) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed; the terminal test is skipped";
  Scenario s;
  OneMessage(s);
  TmuxPane pane("cd " + s.dir.path() + " && " + ZELPOR_BINARY);
  ASSERT_TRUE(pane.WaitForEnd());
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> lines;
    const std::string text = pane.Capture(false);
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }();
  ASSERT_GE(rows.size(), 23u);
  EXPECT_EQ(rows[10], "             \u2590                  Zelpor v1.07/t                   \u258C");
  EXPECT_EQ(rows[12], "             \u2590      Tearing Method          Command Line         \u258C");
  EXPECT_EQ(rows[19], "             \u2590        \u25A0  Done                 \u25A0  Done            \u258C");
  EXPECT_EQ(s.Body(), (std::vector<std::string>{" % MSG #1, Board #1 *  * Normal Done."}));

  const std::string colours = pane.Capture(true);
  EXPECT_NE(colours.find("\x1b[37m\x1b[44m                  Zelpor v1.07/t"), std::string::npos)
      << "the title light grey on blue";
  EXPECT_NE(colours.find("\x1b[91m\u25A0\x1b[30m  Done"), std::string::npos) << "a lit Done marker in light red";
  EXPECT_NE(colours.find("\x1b[96m\x1b[40m\u2590"), std::string::npos) << "the side bars light cyan on black";
  const std::string plain = InTerminalColours(colours);
  EXPECT_NE(plain.find("\n             " + std::string(53, '#') + "\n             " + std::string(53, '#') + "\n"),
            std::string::npos)
      << "and the screen around the panel in the terminal's own colours:\n"
      << plain;
  EXPECT_EQ(pane.Cursor(), "0,23,1\n") << "column 1 of row 24, visible";
}

TEST(TerminalTest, AStopShowsItsMessageAtTheTopAndLeavesTheCursorUnderThePanel) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed; the terminal test is skipped";
  Scenario s;
  s.base.Add({.records = {"--- OLD\r"}});
  s.WriteBase();
  s.dir.MakeReadOnly("bbs/CONFIG.BBS");
  s.WriteStandardControl();
  TmuxPane pane("cd " + s.dir.path() + " && " + ZELPOR_BINARY);
  ASSERT_TRUE(pane.WaitForEnd());
  const std::string text = pane.Capture(false);
  EXPECT_EQ(text.substr(0, 21), "Runtime error 005 at ");
  EXPECT_EQ(text.substr(text.find('\n') + 1, 39), "zelpor: CONFIG.BBS (bbs/CONFIG.BBS): ca") << "the reason on the next line";
  EXPECT_NE(text.find("Tearing Method"), std::string::npos) << "the panel stays as it stood";
  EXPECT_EQ(pane.Cursor(), "0,23,1\n") << "column 1 of row 24, visible, as after a completed run";
}

// Whatever ends the run, what the shell writes next comes under the panel,
// in the terminal's own colours, and every line on standard error is there
// to be read.
TEST(TerminalTest, WhatFollowsARunComesUnderThePanelInPlainColours) {
  if (Shell("command -v tmux").empty() || Shell("command -v flock").empty())
    GTEST_SKIP() << "tmux or flock is not installed; the terminal test is skipped";
  // Another process holds the base for a few seconds.
  const std::string hold = "(flock bbs sh -c \"touch held; sleep 4\" &) && while [ ! -e held ]; do :; done && ";
  struct Case {
    const char* what;
    std::string before;  // shell words before the run
    std::vector<std::string> arguments;
    bool read_only_texts;
    bool break_while_waiting;
    std::vector<std::string> shown;  // on the screen at the end, or scrolled off the top
    const char* under_the_panel = nullptr;  // a line that must come after the panel
  };
  const Case cases[] = {
      {"a completed run", "", {}, false, false, {}},
      {"a stop", "", {}, true, false, {"Runtime error 005", "cannot open for writing"}},
      {"a lock's timeout", hold, {"--wait=1"}, false, false,
       {"Runtime error 033", "is in use by another run (process "}},
      {"Ctrl-C while it waits", hold, {"--wait=20"}, false, true, {"stopped by SIGINT"}},
      {"a command tail that is no command", "", {"RESET", "ALL"}, false, false, {},
       "zelpor: warning: \"RESET ALL\" is no command"},
      // Longer than the terminal: broken at a word, not where tmux would cut it.
      {"a warning longer than the terminal", "", {"RESET", "ALLTHEWORLDANDMORE_OF_ITX"}, false, false, {},
       "is no command: the run goes\non as with none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    OneMessage(s);
    if (c.read_only_texts) s.dir.MakeReadOnly("bbs/MSGTXT.BBS");
    std::string command = "cd " + s.dir.path() + " && " + c.before + ZELPOR_BINARY;
    for (const std::string& word : c.arguments) command += " " + word;
    // As many lines as reach down into the panel from under the stop's lines.
    TmuxPane pane(command + "; seq 1 12");
    if (!c.before.empty()) {
      // The line that says it waits, for whom and how long, on the screen's
      // bottom row, row 25, below the panel (as zelpor(1) and README say).
      Pause(600);
      const std::string waiting = pane.Capture(false);
      std::vector<std::string> rows;
      for (std::size_t at = 0; at <= waiting.size();) {
        const std::size_t end = std::min(waiting.find('\n', at), waiting.size());
        rows.push_back(waiting.substr(at, end - at));
        at = end + 1;
      }
      ASSERT_GE(rows.size(), 25u) << waiting;
      EXPECT_NE(rows[24].find("zelpor: the base in bbs is in use by process "), std::string::npos) << waiting;
      EXPECT_NE(rows[24].find("; waiting up to "), std::string::npos) << waiting;
      if (c.break_while_waiting) pane.SendKeys("C-c");
    }
    ASSERT_TRUE(pane.WaitForEnd());
    const std::string text = pane.CaptureWithHistory();
    for (const std::string& line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << text;
    if (c.under_the_panel != nullptr) {
      // Not written before the panel, where clearing the screen took it away.
      const std::size_t panel_end = text.rfind("Tear lines rewritten in place");
      ASSERT_NE(panel_end, std::string::npos) << text;
      EXPECT_NE(text.find(c.under_the_panel, panel_end), std::string::npos) << text;
    }
    const std::string numbers = "\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    EXPECT_NE(text.find(numbers), std::string::npos) << "the numbers, each on a line of its own:\n" << text;
    EXPECT_NE(InTerminalColours(pane.Capture(true)).find(numbers), std::string::npos) << "in the terminal's colours";
    EXPECT_EQ(text.find("waiting up to"), std::string::npos) << "the waiting line is gone once the run goes on";
  }
}

TEST(TerminalTest, AReportOnTheTerminalIsNotDrawnOver) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed; the terminal test is skipped";
  Scenario s;
  for (int board = 1; board <= 60; ++board) s.base.Board(board, "Echo area " + std::to_string(board));
  s.WriteBase();
  ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
  s.WriteStandardControl();
  TmuxPane pane("cd " + s.dir.path() + " && " + ZELPOR_BINARY + " REPORT");
  ASSERT_TRUE(pane.WaitForEnd());
  const std::string text = pane.Capture(false);
  EXPECT_EQ(text.find("\u25A0"), std::string::npos) << "no marker drawn into the report:\n" << text;
  EXPECT_NE(text.find("Echo area 58          0     Echo area 59          0     Echo area 60          0\n"),
            std::string::npos);
  EXPECT_NE(text.find("Processed 0 Messages\n"), std::string::npos);
  EXPECT_EQ(text.find("Zelpor v1.07/t"), std::string::npos) << "nothing of the panel is left beside the report";
  const std::string cursor = pane.Cursor();
  EXPECT_EQ(cursor.substr(0, 2), "0,") << "the cursor stays at the start of the line after the report";
  EXPECT_EQ(cursor.substr(cursor.size() - 2), "1\n") << "and is visible";
}

TEST(TerminalTest, CtrlZGivesTheTerminalBackAndFgDrawsThePanelAgain) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed; the terminal test is skipped";
  Scenario s;
  s.base.Add({.records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.WriteBase();
  // ZELPOR.CTL is the pane's own terminal: the run waits in its read of it
  // until the test types the settings, and can be stopped while it waits.
  TmuxPane pane("cd " + s.dir.path() + " && PS1=\"$ \" bash --norc -i");
  Pause(300);
  pane.SendKeys(std::string("'ln -sf $(tty) ZELPOR.CTL && ") + ZELPOR_BINARY + "' Enter");
  Pause(500);
  pane.SendKeys("C-z");
  Pause(400);
  const std::string stopped = pane.Capture(true);
  const std::size_t at = stopped.find("Stopped");
  ASSERT_NE(at, std::string::npos) << stopped;
  // What the terminal echoed for Ctrl-Z, the shell's job line and its prompt
  // are in the terminal's own colours.
  const std::size_t echo = stopped.rfind("^Z", at);
  ASSERT_NE(echo, std::string::npos) << stopped;
  const std::size_t begin = stopped.rfind('\n', echo) + 1;
  const std::size_t end = stopped.find('\n', stopped.find('\n', at) + 1);
  const std::string shell_lines = stopped.substr(begin, end - begin);
  for (const char* colour : {"\x1b[30m", "\x1b[47m", "\x1b[44m", "\x1b[91m", "\x1b[96m"}) {
    EXPECT_EQ(shell_lines.find(colour), std::string::npos) << "not in the panel's colours:\n" << shell_lines;
  }
  const std::string cursor = pane.Cursor();
  EXPECT_EQ(cursor.substr(cursor.size() - 2), "1\n") << "and its cursor is shown";
  pane.SendKeys("fg Enter");
  Pause(400);
  pane.SendKeys("'QuickBBS_Path bbs' Enter '" + std::string("Find_String ") + kOld + "' Enter 'Replace_String " + kNew +
                "' Enter C-d");
  Pause(600);
  pane.SendKeys("exit Enter");
  ASSERT_TRUE(pane.WaitForEnd());
  const std::string text = pane.Capture(false);
  EXPECT_NE(text.find("Tearing Method"), std::string::npos) << "the panel drawn again after fg:\n" << text;
  EXPECT_NE(text.find("Tear lines rewritten in place, QuickBBS bases"), std::string::npos) << text;
  EXPECT_NE(s.Log().find("Normal Done."), std::string::npos);
}

TEST(TerminalTest, ThePanelFollowsItsTerminal) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed; the terminal test is skipped";
  struct Case {
    const char* what;
    int columns;
    int rows;
    const char* environment;
    bool panel;
    bool colours;
    // The panel's right half block, as the pane shows it with its colours
    // and character sets: tmux marks a line-drawing character with SO.
    const char* side = "\u2590";
  };
  const Case cases[] = {
      {"80x25", 80, 25, "", true, true},
      {"a larger window", 120, 40, "", true, true},
      {"60x20: too small", 60, 20, "", false, false},
      {"80x24: one row short", 80, 24, "", false, false},
      {"TERM=dumb", 80, 25, "TERM=dumb ", false, false},
      {"no TERM", 80, 25, "env -u TERM ", false, false},
      {"NO_COLOR=1", 80, 25, "NO_COLOR=1 ", true, false},
      {"NO_COLOR= (empty: asks for nothing)", 80, 25, "NO_COLOR= ", true, true},
      {"TERM=vt100: no colours", 80, 25, "TERM=vt100 ", true, false},
      {"TERM=vt100 LANG=C: its line-drawing set by SO", 80, 25, "TERM=vt100 LANG=C ", true, false, "\x0Ex"},
      {"TERM=xterm-mono", 80, 25, "TERM=xterm-mono ", true, false},
      {"LANG=C: no UTF-8 but the line-drawing set", 80, 25, "LANG=C ", true, true, "\x0Ex"},
      {"a report down a pipe: the next program writes there", 80, 25, "SINK=| ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    OneMessage(s);
    const std::string environment = c.environment;
    if (environment == "SINK=| ") ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
    const std::string command = environment == "SINK=| " ? std::string(ZELPOR_BINARY) + " REPORT | cat"
                                                         : environment + ZELPOR_BINARY;
    TmuxPane pane("cd " + s.dir.path() + " && " + command, c.columns, c.rows);
    ASSERT_TRUE(pane.WaitForEnd());
    const std::string text = pane.Capture(false);
    EXPECT_EQ(text.find("Tearing Method") != std::string::npos, c.panel) << text;
    const std::string colours = pane.Capture(true);
    if (c.panel) {
      EXPECT_NE(colours.find(c.side), std::string::npos) << colours;
    }
    EXPECT_EQ(colours.find("\x1b[44m") != std::string::npos, c.colours) << "the blue title bar";
    if (environment != "SINK=| ") {
      EXPECT_NE(s.Log().find("Normal Done."), std::string::npos) << "the run itself is the same";
    } else {
      EXPECT_NE(text.find("Processed 0 Messages"), std::string::npos) << "the report:\n" << text;
    }
  }
}

TEST(TerminalTest, AWindowMadeSmallerIsClearedAndThePanelComesBackWhenItGrows) {
  if (Shell("command -v tmux").empty() || Shell("command -v flock").empty())
    GTEST_SKIP() << "tmux or flock is not installed; the terminal test is skipped";
  Scenario s;
  OneMessage(s);
  // Another process holds the base: the run waits for it with its panel up.
  const std::string held = s.dir.PathOf("held");
  TmuxPane pane("cd " + s.dir.path() + " && (flock bbs sh -c \"touch held; sleep 3\" &) && while [ ! -e held ]; do :; done && " +
                ZELPOR_BINARY + " --wait=20");
  Pause(800);
  EXPECT_NE(pane.Capture(false).find("Tearing Method"), std::string::npos) << "the panel while it waits";
  pane.Resize(60, 20);
  Pause(500);
  const std::string small = pane.Capture(false);
  EXPECT_EQ(small.find_first_not_of(" \n"), std::string::npos) << "the stale panel is cleared:\n" << small;
  pane.Resize(80, 25);
  Pause(500);
  const std::string grown = pane.Capture(false);
  EXPECT_NE(grown.find("Tearing Method"), std::string::npos) << grown;
  EXPECT_NE(grown.find("Tear lines rewritten in place, QuickBBS bases"), std::string::npos) << "whole:\n" << grown;
  ASSERT_TRUE(pane.WaitForEnd());
  EXPECT_NE(s.Log().find("Normal Done."), std::string::npos);
}

}  // namespace
}  // namespace zelpor::testing
