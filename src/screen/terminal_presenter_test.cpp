#include "screen/terminal_presenter.h"

#include <gtest/gtest.h>

#include <map>

#include "screen/cp437.h"
#include "screen/status_panel.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"
#include "testing/vt_screen.h"

namespace zelpor {
namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A fake terminal, and a panel drawn through the presenter onto it.
class TerminalPresenterTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeHost host = WithTerminal(dir.path());
  DisplayMemory display;
  TerminalPresenter presenter{host, display};
  TextScreen screen{display, &presenter};
  StatusPanel panel{screen};

  static testing::FakeHost WithTerminal(const std::string& path) {
    testing::FakeHost terminal_host(path);
    terminal_host.has_terminal = true;
    return terminal_host;
  }

  void ExpectTerminalShowsDisplay(const testing::VtScreen& terminal) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const testing::VtCell& cell = terminal.Cell(column, row);
        const std::uint8_t attribute = display.Attribute(column, row);
        const int foreground = attribute & 0x0F;
        ASSERT_EQ(cell.glyph, Cp437Glyph(display.Character(column, row))) << column << "," << row;
        ASSERT_EQ(cell.foreground, foreground < 8 ? kAnsiOfPc[foreground] : 8 + kAnsiOfPc[foreground - 8]);
        ASSERT_EQ(cell.background, kAnsiOfPc[(attribute >> 4) & 7]);
        ASSERT_EQ(cell.blink, (attribute & 0x80) != 0);
      }
    }
  }
};

TEST_F(TerminalPresenterTest, TheTerminalShowsEveryCellOfTheDisplay) {
  screen.HideCursor();
  panel.DrawPanel();
  screen.WriteCells(1, 1, 0x14, Text("red on blue"));
  screen.WriteCells(1, 2, 0x8F, Text("bright white blinking"));
  std::string all_of_cp437;
  for (int c = 0; c < 256; ++c) all_of_cp437 += static_cast<char>(c);
  screen.WriteCells(1, 3, 0x07, Text(all_of_cp437));
  panel.LightMarker(PanelMarker::kReading);
  presenter.Refresh();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  ExpectTerminalShowsDisplay(terminal);
  EXPECT_EQ(terminal.Cell(47, 15).glyph, U'\u25A0');
  EXPECT_EQ(terminal.Cell(47, 15).foreground, 9) << "light red";
  EXPECT_EQ(terminal.Cell(14, 11).glyph, U'\u2590');
  EXPECT_EQ(terminal.Cell(66, 11).glyph, U'\u258C');
  EXPECT_FALSE(terminal.cursor_visible());
  EXPECT_EQ(terminal.writes_outside(), 0);
}

TEST_F(TerminalPresenterTest, ChangesAreSentAtMostEvery20Milliseconds) {
  screen.ClearScreen();
  EXPECT_EQ(host.terminal_output, "") << "the first refresh waits too";
  host.milliseconds += 20;
  screen.ClearScreen();
  const std::size_t first = host.terminal_output.size();
  EXPECT_GT(first, 0u);
  for (int i = 0; i < 1000; ++i) screen.WriteCells(1, 1, 0x70, Text(i % 2 == 0 ? "a" : "b"));
  EXPECT_EQ(host.terminal_output.size(), first) << "time has not moved";
  host.milliseconds += 20;
  screen.WriteCells(2, 1, 0x70, Text("c"));
  const std::size_t second = host.terminal_output.size();
  EXPECT_GT(second, first);
  EXPECT_LT(second - first, 40u) << "only the changed cells and the cursor";
  screen.WriteCells(3, 1, 0x70, Text("d"));
  presenter.LeaveTerminal();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  ExpectTerminalShowsDisplay(terminal);
}

TEST_F(TerminalPresenterTest, AfterEachRefreshTheCursorStandsWhereTheDisplaysDoes) {
  screen.ClearScreen();
  screen.HideCursor();
  screen.WriteCells(70, 20, 0x70, Text("text"));
  screen.MoveCursor(5, 7);
  presenter.Refresh();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  EXPECT_EQ(terminal.cursor_column(), 5);
  EXPECT_EQ(terminal.cursor_row(), 7);
  EXPECT_FALSE(terminal.cursor_visible());
  screen.RestoreCursor();
  presenter.Refresh();
  testing::VtScreen during;
  during.Feed(host.terminal_output);
  EXPECT_EQ(during.cursor_style(), 3) << "while the run shows it, a blinking underline";
  screen.MoveCursor(1, 24);
  screen.RestoreCursor();
  presenter.LeaveTerminal();
  testing::VtScreen after;
  after.Feed(host.terminal_output);
  EXPECT_EQ(after.cursor_column(), 1);
  EXPECT_EQ(after.cursor_row(), 24);
  EXPECT_TRUE(after.cursor_visible());
  EXPECT_EQ(after.cursor_style(), 0) << "at the end the terminal's own shape";
  EXPECT_TRUE(after.attributes_reset()) << "the shell gets its own colours back";
}

TEST_F(TerminalPresenterTest, AStopLeavesTheTerminalUsable) {
  screen.HideCursor();
  screen.ClearScreen();
  screen.WriteCells(1, 1, 0x1F, Text("x"));
  presenter.BeforeStop();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.attributes_reset());
  EXPECT_EQ(terminal.Cell(1, 1).glyph, U'x');
}

TEST_F(TerminalPresenterTest, AReportOnTheSameTerminalTakesItOverFromAClearScreen) {
  host.standard_output_is_terminal = true;
  screen.HideCursor();
  panel.DrawPanel();
  presenter.BeforeStandardOutput();  // the panel is drawn, then the report's text goes out
  const std::size_t drawn = host.terminal_output.size();
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReading);
  panel.FinishPanel();
  presenter.LeaveTerminal();
  EXPECT_EQ(host.terminal_output.substr(drawn - 22, 22), "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[0 q")
      << "the screen is cleared for the report, the cursor shown";
  EXPECT_EQ(host.terminal_output.substr(drawn), "\x1b[0m\x1b[?25h\x1b[0 q")
      << "nothing is drawn over the report, and the cursor stays after it";
}

TEST_F(TerminalPresenterTest, StandardOutputElsewhereLeavesThePanelDrawn) {
  panel.DrawPanel();
  presenter.BeforeStandardOutput();
  const std::size_t drawn = host.terminal_output.size();
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReading);
  EXPECT_GT(host.terminal_output.size(), drawn);
}

TEST_F(TerminalPresenterTest, ATerminalThatCannotShowThePanelGetsNothing) {
  struct Case {
    const char* why;
    int columns;
    int rows;
    std::map<std::string, std::string> environment;
    bool terminal = true;
  };
  const Case cases[] = {
      {"no terminal at all", 80, 25, {{"TERM", "xterm"}}, false},
      {"60x20", 60, 20, {{"TERM", "xterm"}}},
      {"80x24", 80, 24, {{"TERM", "xterm"}}},
      {"TERM=dumb", 80, 25, {{"TERM", "dumb"}}},
      {"no TERM", 80, 25, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::FakeHost small(dir.path());
    small.has_terminal = c.terminal;
    small.terminal_columns = c.columns;
    small.terminal_rows = c.rows;
    small.environment = c.environment;
    DisplayMemory memory;
    TerminalPresenter quiet(small, memory);
    TextScreen quiet_screen(memory, &quiet);
    StatusPanel(quiet_screen).DrawPanel();
    quiet.LeaveTerminal();
    EXPECT_FALSE(quiet.active());
    EXPECT_EQ(small.terminal_output, "");
  }
}

TEST_F(TerminalPresenterTest, ShrinkingStopsTheDrawingAndARedrawSendsEverythingAgain) {
  panel.DrawPanel();
  presenter.Refresh();
  const std::size_t drawn = host.terminal_output.size();
  host.terminal_columns = 60;
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReading);
  EXPECT_EQ(host.terminal_output.size(), drawn) << "too small: nothing sent";
  host.terminal_columns = 80;
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kProcess);
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output.substr(drawn));
  EXPECT_EQ(terminal.Cell(15, 11).glyph, U' ') << "grown back: the whole panel again";
  EXPECT_TRUE(terminal.Cell(15, 11).written);
  EXPECT_TRUE(terminal.Cell(40, 22).written);
  const std::size_t again = host.terminal_output.size();
  host.redraw_wanted = true;  // continued after Ctrl-Z
  host.milliseconds += 100;
  panel.ClearMarker(PanelMarker::kProcess);
  EXPECT_GT(host.terminal_output.size() - again, std::size_t{2000}) << "every cell sent again";
}

TEST_F(TerminalPresenterTest, NoColorDrawsWithoutColours) {
  // The panel drawn, one marker lit, with NO_COLOR set as given.
  const auto output_with = [&](const char* no_color) {
    testing::FakeHost terminal_host(dir.path());
    terminal_host.has_terminal = true;
    terminal_host.environment = {{"TERM", "xterm"}, {"NO_COLOR", no_color}};
    DisplayMemory memory;
    TerminalPresenter its_presenter(terminal_host, memory);
    TextScreen its_screen(memory, &its_presenter);
    StatusPanel its_panel(its_screen);
    its_panel.DrawPanel();
    its_panel.LightMarker(PanelMarker::kReading);
    its_presenter.LeaveTerminal();
    return terminal_host.terminal_output;
  };
  const std::string plain = output_with("1");
  EXPECT_NE(plain.find("\xE2\x96\xA0"), std::string::npos) << "the panel is drawn";
  for (const char* colour : {"\x1b[0;3", "\x1b[0;9", ";4"}) {
    EXPECT_EQ(plain.find(colour), std::string::npos) << "no colour sequence " << colour;
  }
  EXPECT_NE(plain.find("\x1b[0;1m"), std::string::npos) << "a lit marker is bold";

  // Set but empty, it asks for nothing.
  EXPECT_NE(output_with("").find(";4"), std::string::npos) << "colours are sent";
}

}  // namespace
}  // namespace zelpor
