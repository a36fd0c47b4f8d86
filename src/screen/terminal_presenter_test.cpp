/*
 * Checks what TerminalPresenter sends by replaying the bytes a FakeHost collects into a VtScreen
 * and comparing the resulting cells, colours and cursor with display memory or with expected
 * values. Changes go in through TextScreen and StatusPanel, and reach the terminal on a refresh:
 * one the clock allows, or one a test forces. The clock stands still unless a test adds to
 * host.milliseconds. terminal_output gathers everything sent to a host, so a new VtScreen fed all
 * of it replays the run from its start, and a substr holds only what came after a point.
 */
#include "screen/terminal_presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <map>

#include "screen/status_panel.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"
#include "testing/vt_screen.h"
#include "text/cp437.h"

namespace zelpor {
namespace {

// Spelled out here again, not taken from the code under test, so that a wrong entry there shows up
// as a mismatch. PC 4, red, is ANSI 1; PC 1, blue, is ANSI 4.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A fake terminal, and a panel drawn through the presenter onto it.
class TerminalPresenterTest : public ::testing::Test {
 protected:
  // The order of these members matters: each is built from the ones above it, and they are
  // destroyed in reverse, so the presenter never outlives the host and display it refers to.
  testing::TempDir dir;
  testing::FakeHost host = WithTerminal(dir.path());
  DisplayMemory display;
  TerminalPresenter presenter{host, display};
  TextScreen screen{display, &presenter};
  StatusPanel panel{screen};

  // The presenter decides in its constructor whether it is active, and a test's body runs after
  // that. The terminal therefore has to be there when the host member is initialised.
  static testing::FakeHost WithTerminal(const std::string& path) {
    testing::FakeHost terminal_host(path);
    terminal_host.has_terminal = true;
    return terminal_host;
  }

  // The ASSERT macros return from this helper only: the first cell that differs ends the
  // comparison, and the calling test goes on.
  void ExpectTerminalShowsDisplay(const testing::VtScreen& terminal) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const testing::VtCell& cell = terminal.Cell(column, row);
        const std::uint8_t attribute = display.Attribute(column, row);
        const int foreground = attribute & 0x0F;
        ASSERT_EQ(cell.glyph, Cp437Glyph(display.Character(column, row))) << column << "," << row;
        // The high bit of the four picks the bright half: attribute 0x14 has foreground 4 and
        // expects 1, while 0x8F has foreground 15 and expects 8 + 7 = 15.
        ASSERT_EQ(cell.foreground, foreground < 8 ? kAnsiOfPc[foreground] : 8 + kAnsiOfPc[foreground - 8]);
        ASSERT_EQ(cell.background, kAnsiOfPc[(attribute >> 4) & 7]);
        ASSERT_EQ(cell.blink, (attribute & 0x80) != 0);
        ASSERT_EQ(cell.default_colours, attribute == 0x07) << "the DOS screen's grey on black is the terminal's own";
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
  // All 256 codes, control codes such as 10 and 27 included: each has to arrive as a drawn
  // character, not as something the terminal acts on.
  for (int c = 0; c < 256; ++c) all_of_cp437 += static_cast<char>(c);
  screen.WriteCells(1, 3, 0x07, Text(all_of_cp437));
  panel.LightMarker(PanelMarker::kReading);
  // No time has passed since the presenter was built, so nothing has been sent yet; a direct call
  // to Refresh does not wait for the interval and draws everything at once.
  presenter.Refresh();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  ExpectTerminalShowsDisplay(terminal);
  EXPECT_EQ(terminal.Cell(47, 15).glyph, U'\u25A0');
  // Light red is PC 12: 12 - 8 = 4, which is ANSI 1, and 8 more for the bright half gives 9.
  EXPECT_EQ(terminal.Cell(47, 15).foreground, 9) << "light red";
  EXPECT_EQ(terminal.Cell(14, 11).glyph, U'\u2590');
  EXPECT_EQ(terminal.Cell(66, 11).glyph, U'\u258C');
  EXPECT_FALSE(terminal.cursor_visible());
  EXPECT_EQ(terminal.writes_outside(), 0);
}

TEST_F(TerminalPresenterTest, ChangesAreSentAtMostEvery20Milliseconds) {
  screen.ClearScreen();
  EXPECT_EQ(host.terminal_output, "") << "the first refresh waits too";
  // Exactly the interval is enough, as the presenter compares with >=; the time is counted from
  // its construction.
  host.milliseconds += 20;
  screen.ClearScreen();
  const std::size_t first = host.terminal_output.size();
  EXPECT_GT(first, 0u);
  // The last pass, i = 999, leaves "b" in the display. The values before it are never sent, since
  // a refresh reads only what the display holds at that moment.
  for (int i = 0; i < 1000; ++i) screen.WriteCells(1, 1, 0x70, Text(i % 2 == 0 ? "a" : "b"));
  EXPECT_EQ(host.terminal_output.size(), first) << "time has not moved";
  host.milliseconds += 20;
  // This refresh carries the "b" still waiting in column 1 as well as the "c". The two cells
  // adjoin and share an attribute, so one cursor move and one colour change serve both, which
  // keeps it under 40 bytes.
  screen.WriteCells(2, 1, 0x70, Text("c"));
  const std::size_t second = host.terminal_output.size();
  EXPECT_GT(second, first);
  EXPECT_LT(second - first, 40u) << "only the changed cells and the cursor";
  // Falls inside the interval again and waits; LeaveTerminal refreshes whatever the clock says, so
  // the last change is not lost.
  screen.WriteCells(3, 1, 0x70, Text("d"));
  presenter.LeaveTerminal();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  ExpectTerminalShowsDisplay(terminal);
}

TEST_F(TerminalPresenterTest, AfterEachRefreshTheCursorStandsWhereTheDisplaysDoes) {
  screen.ClearScreen();
  screen.HideCursor();
  // Drawing these cells leaves the terminal's cursor behind the text in row 20, so the refresh has
  // to place it again after the last cell.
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
  // 3 is the number Load passes to the Ss capability.
  EXPECT_EQ(during.cursor_style(), 3) << "while the run shows it, a blinking underline";
  screen.MoveCursor(1, 24);
  screen.RestoreCursor();
  presenter.LeaveTerminal();
  testing::VtScreen after;
  after.Feed(host.terminal_output);
  EXPECT_EQ(after.cursor_column(), 1);
  EXPECT_EQ(after.cursor_row(), 24);
  EXPECT_TRUE(after.cursor_visible());
  EXPECT_NE(after.cursor_style(), 3) << "at the end the shape its description resets to (Se)";
  EXPECT_TRUE(after.attributes_reset()) << "the shell gets its own colours back";
}

TEST_F(TerminalPresenterTest, AStopLeavesTheTerminalUsable) {
  screen.HideCursor();
  screen.ClearScreen();
  screen.WriteCells(1, 1, 0x1F, Text("x"));
  // The refresh inside this call sends both the cell and the hidden cursor; the release sent after
  // it shows the cursor again without clearing the screen, so the "x" stays.
  presenter.BeforeStop();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.attributes_reset());
  EXPECT_EQ(terminal.Cell(1, 1).glyph, U'x');
}

TEST_F(TerminalPresenterTest, AReportOnTheSameTerminalTakesItOverFromAClearScreen) {
  // Asked for in BeforeStandardOutput, not at construction, so it can still be set here.
  host.standard_output_is_terminal = true;
  screen.HideCursor();
  panel.DrawPanel();
  presenter.BeforeStandardOutput();  // the panel is drawn, then the report's text goes out
  const std::size_t drawn = host.terminal_output.size();
  testing::VtScreen terminal;
  terminal.Feed(host.terminal_output);
  EXPECT_FALSE(terminal.Cell(15, 11).written) << "the screen is cleared for the report";
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_TRUE(terminal.attributes_reset());
  // Well past the interval, so it is the terminal having been given over, not the clock, that
  // keeps the marker from being drawn.
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReading);
  panel.FinishPanel();
  presenter.LeaveTerminal();
  // LeaveTerminal skips its refresh by now but still sends the release, the same string the
  // constructor gave the host, so the output grows by exactly that.
  EXPECT_EQ(host.terminal_output.substr(drawn), host.terminal_release)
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
    bool standard_output_is_pipe = false;
  };
  // The panel needs 80 by 25, so 80x24 fails by a single row. In the first three cases and the
  // pipe case the description is not even loaded; in the others it is tried and found unusable.
  const Case cases[] = {
      {"no terminal at all", 80, 25, {{"TERM", "xterm"}}, false},
      {"60x20", 60, 20, {{"TERM", "xterm"}}},
      {"80x24", 80, 24, {{"TERM", "xterm"}}},
      {"TERM=dumb: its description places no cursor", 80, 25, {{"TERM", "dumb"}}},
      {"a TERM that terminfo does not know", 80, 25, {{"TERM", "no-such-terminal"}}},
      {"no TERM", 80, 25, {}},
      {"standard output down a pipe (zelpor REPORT | less)", 80, 25, {{"TERM", "xterm"}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::FakeHost small(dir.path());
    small.has_terminal = c.terminal;
    small.terminal_columns = c.columns;
    small.terminal_rows = c.rows;
    small.environment = c.environment;
    small.standard_output_is_pipe = c.standard_output_is_pipe;
    DisplayMemory memory;
    TerminalPresenter quiet(small, memory);
    TextScreen quiet_screen(memory, &quiet);
    StatusPanel(quiet_screen).DrawPanel();
    // Forces a last refresh in an active presenter. Without this call the output would be empty
    // merely because the clock has not moved.
    quiet.LeaveTerminal();
    EXPECT_FALSE(quiet.active());
    EXPECT_EQ(small.terminal_output, "");
  }
}

TEST_F(TerminalPresenterTest, ShrinkingStopsTheDrawingAndARedrawSendsEverythingAgain) {
  panel.DrawPanel();
  presenter.Refresh();
  const std::size_t drawn = host.terminal_output.size();
  // Only the size changes and no redraw is asked for: each refresh asks for the terminal's size
  // itself.
  host.terminal_columns = 60;
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReading);
  testing::VtScreen small;
  small.Feed(host.terminal_output);
  EXPECT_FALSE(small.Cell(15, 11).written) << "too small: the stale panel is cleared away";
  EXPECT_TRUE(small.cursor_visible());
  const std::size_t cleared = host.terminal_output.size();
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kReset);
  EXPECT_EQ(host.terminal_output.size(), cleared) << "and nothing more is sent while it is too small";
  host.terminal_columns = 80;
  host.milliseconds += 100;
  panel.LightMarker(PanelMarker::kProcess);
  testing::VtScreen terminal;
  // Replays only what followed the shrinking, so a written cell here comes from the panel drawn
  // anew, not from the first drawing.
  terminal.Feed(host.terminal_output.substr(drawn));
  EXPECT_EQ(terminal.Cell(15, 11).glyph, U' ') << "grown back: the whole panel again";
  EXPECT_TRUE(terminal.Cell(15, 11).written);
  EXPECT_TRUE(terminal.Cell(40, 22).written);
  const std::size_t again = host.terminal_output.size();
  host.redraw_wanted = true;  // continued after Ctrl-Z
  host.milliseconds += 100;
  panel.ClearMarker(PanelMarker::kProcess);
  // The redraw alone, on a terminal that shows something else, makes the
  // whole display.
  testing::VtScreen elsewhere;
  // 2000 is 80 times 25: every cell starts as an "x", and one that the redraw neither cleared nor
  // wrote would still show it.
  elsewhere.Feed(std::string(2000, 'x') + host.terminal_output.substr(again));
  ExpectTerminalShowsDisplay(elsewhere);
}

TEST_F(TerminalPresenterTest, NoColorDrawsWithoutColours) {
  // The panel drawn, one marker lit, with NO_COLOR set as given.
  const auto output_with = [&](const char* no_color) {
    // NO_COLOR is read while the presenter is being built, so each value needs a host and a
    // presenter of its own.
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
  testing::VtScreen plain;
  plain.Feed(output_with("1"));
  EXPECT_EQ(plain.Cell(47, 15).glyph, U'\u25A0') << "the panel is drawn";
  // The lit marker's foreground is 12, and without colours a foreground of 8 or more is sent as
  // bold.
  EXPECT_TRUE(plain.Cell(47, 15).bold) << "a lit marker is bold";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_TRUE(plain.Cell(column, row).default_colours);
  }

  // Set but empty, it asks for nothing.
  testing::VtScreen coloured;
  coloured.Feed(output_with(""));
  EXPECT_EQ(coloured.Cell(15, 11).background, 4) << "colours are sent: the blue title";
}

TEST_F(TerminalPresenterTest, EachTerminalGetsWhatItsDescriptionHas) {
  // States what should be seen on the screen, apart from the presenter's own choice of character
  // set.
  enum class Drawn { kUtf8, kLineDrawing, kAscii };
  struct Case {
    const char* term;
    bool utf8_locale;
    bool colours;
    Drawn characters;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, Drawn::kUtf8},
      {"xterm-256color", false, true, Drawn::kLineDrawing},  // LANG=C
      {"xterm", true, true, Drawn::kUtf8},                   // 8 colours: bold brightens
      {"vt100", false, false, Drawn::kLineDrawing},          // SO and SI
      {"xterm-mono", true, false, Drawn::kUtf8},
      {"xterm-mono", false, false, Drawn::kLineDrawing},  // its sgr0 does not leave the set: rmacs does
      {"xterm-r5", false, false, Drawn::kAscii},  // no line-drawing set
      {"zelpor-acsc-only", false, false, Drawn::kAscii},  // acsc, but no smacs to enter the set
  };
  // A description of the test's own, compiled where this process looks first.
  const std::string terminfo = dir.PathOf("terminfo");
  dir.Write("acsc-only.ti",
            "zelpor-acsc-only|a terminal with acsc and no smacs,\n"
            "\tcols#80, lines#25, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[m, bold=\\E[1m,\n"
            "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n");
  // A failure here is kept for the one case that needs this description, so the other terminals
  // are still checked.
  const bool compiled =
      std::system(("tic -x -o " + terminfo + " " + dir.PathOf("acsc-only.ti") + " 2>/dev/null").c_str()) == 0;
  ::setenv("TERMINFO", terminfo.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.utf8_locale ? " UTF-8" : " C locale"));
    if (std::string(c.term) == "zelpor-acsc-only" && !compiled) {
      ADD_FAILURE() << "tic could not compile the test's description";
      continue;
    }
    testing::FakeHost terminal_host(dir.path());
    terminal_host.has_terminal = true;
    terminal_host.environment = {{"TERM", c.term}};
    terminal_host.locale_is_utf8 = c.utf8_locale;
    DisplayMemory memory;
    TerminalPresenter its_presenter(terminal_host, memory);
    TextScreen its_screen(memory, &its_presenter);
    StatusPanel its_panel(its_screen);
    ASSERT_TRUE(its_presenter.active());
    its_screen.HideCursor();
    its_panel.DrawPanel();
    its_panel.LightMarker(PanelMarker::kReading);
    its_presenter.Refresh();
    testing::VtScreen terminal;
    terminal.Feed(terminal_host.terminal_output);
    EXPECT_TRUE(terminal.attributes_reset()) << "between refreshes the terminal is in its own colours";
    EXPECT_EQ(terminal.writes_outside(), 0);

    const char32_t side = terminal.Cell(14, 11).glyph;
    const char32_t marker = terminal.Cell(47, 15).glyph;
    switch (c.characters) {
      case Drawn::kUtf8:
        EXPECT_EQ(side, U'\u2590');
        EXPECT_EQ(marker, U'\u25A0');
        break;
      case Drawn::kLineDrawing:
        // The terminal's set has no half block or small square, so the nearest shapes stand in: a
        // vertical line for the panel's side and a diamond for the marker.
        EXPECT_EQ(side, U'\u2502');
        EXPECT_EQ(marker, U'\u25C6');
        break;
      case Drawn::kAscii:
        EXPECT_EQ(side, U'|');
        EXPECT_EQ(marker, U'*');
        break;
    }
    if (c.characters != Drawn::kUtf8) {
      EXPECT_EQ(terminal.bytes_above_ascii(), 0) << "no UTF-8 outside a UTF-8 locale";
    }
    // Letters sent while the line-drawing set is still in use would come out as line pieces, so
    // this fails if the set is not left before the text.
    EXPECT_EQ(terminal.Cell(21, 13).glyph, U'T') << "text between the line drawing stays text";
    EXPECT_EQ(terminal.Cell(15, 11).default_colours, !c.colours);
    if (c.colours) {
      EXPECT_EQ(terminal.Cell(15, 11).background, 4) << "the blue title";
      // The remainder accepts both ways of brightening: 9 where there are 16 colours or more, and
      // 1 with bold where there are 8.
      EXPECT_EQ(terminal.Cell(47, 15).foreground % 8, 1) << "a lit marker in red";
    } else {
      EXPECT_TRUE(terminal.Cell(47, 15).bold) << "a lit marker is bold";
    }
    EXPECT_TRUE(terminal.Cell(1, 1).default_colours) << "the screen around the panel is the terminal's own";

    its_presenter.LeaveTerminal();
    testing::VtScreen after;
    after.Feed(terminal_host.terminal_output);
    EXPECT_TRUE(after.cursor_visible());
    EXPECT_TRUE(after.attributes_reset());
    testing::VtScreen stopped;
    // Half of the output may end inside the line-drawing set, in a colour or with the cursor
    // hidden. The release is fixed at construction and cannot know which, so it undoes all of them
    // every time.
    stopped.Feed(terminal_host.terminal_output.substr(0, terminal_host.terminal_output.size() / 2) +
                 terminal_host.terminal_release);
    EXPECT_TRUE(stopped.cursor_visible()) << "Ctrl-Z at any point gives the shell its cursor back";
  }
  ::unsetenv("TERMINFO");
}

}  // namespace
}  // namespace zelpor
