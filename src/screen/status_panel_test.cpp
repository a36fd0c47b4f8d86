/*
 * Checks the panel by what reaches display memory, with no terminal involved. The fixture draws a
 * panel over a dirtied screen; each test then reads rows 10 to 24 back as strings, one for the
 * characters and one for the attributes, and compares them with the two pictures below. Tests that
 * change markers copy the attribute picture and alter just the cells that should differ, so a
 * stray store in those rows fails them as well.
 */
#include "screen/status_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/marker_recorder.h"

namespace zelpor {
namespace {

// The characters of rows 10 to 24: '[' is 222, ']' is 221, '#' is 254.
const std::vector<std::string> kPanelCharacters = {
    "                                                                                ",
    "             [                  Zelpor v1.07/t                   ]              ",
    "             [                                                   ]              ",
    "             [      Tearing Method          Command Line         ]              ",
    "             [                                                   ]              ",
    "             [        #  Normal               #  Reading         ]              ",
    "             [        #  - Shifted            #  Process         ]              ",
    "             [        #  Complex              #  Report          ]              ",
    "             [        #  - Shifted            #  Reset           ]              ",
    "             [                                                   ]              ",
    "             [        #  Done                 #  Done            ]              ",
    "             [                                                   ]              ",
    "             [                                                   ]              ",
    "             [   Tear lines rewritten in place, QuickBBS bases   ]              ",
    "                                                                                ",
};

// The attributes of the same rows: '.' 07h, 'c' 0Bh, 'b' 17h, 'g' 70h, 'r' 7Ch.
const std::vector<std::string> kPanelAttributes = {
    "................................................................................",
    ".............cbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cgggggggggggggggggggggggggggggggggggggggggggggggggggc..............",
    ".............cbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc..............",
    "................................................................................",
};

std::string CharacterRow(const DisplayMemory& display, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const std::uint8_t c = display.Character(column, row);
    text += c == 222 ? '[' : c == 221 ? ']' : c == 254 ? '#' : static_cast<char>(c);
  }
  return text;
}

std::string AttributeRow(const DisplayMemory& display, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    switch (display.Attribute(column, row)) {
      case 0x07: text += '.'; break;
      case 0x0B: text += 'c'; break;
      case 0x17: text += 'b'; break;
      case 0x70: text += 'g'; break;
      case 0x7C: text += 'r'; break;
      // No picture contains '?', so an attribute outside the five expected ones always fails the
      // comparison.
      default: text += '?'; break;
    }
  }
  return text;
}

// Screen row 10 becomes element 0, which is why the tests below index with the row minus 10.
std::vector<std::string> Rows(const DisplayMemory& display, std::string (*row_of)(const DisplayMemory&, int)) {
  std::vector<std::string> rows;
  for (int row = 10; row <= 24; ++row) rows.push_back(row_of(display, row));
  return rows;
}

class StatusPanelTest : public ::testing::Test {
 protected:
  // The order of these three matters: the screen is built on the display and the panel on the
  // screen, and members are constructed as declared.
  DisplayMemory display;
  TextScreen screen{display};
  StatusPanel panel{screen};

  // The filler goes into character and attribute bytes alike, and B2h is neither a blank nor an
  // expected attribute, so a cell that DrawPanel misses can't pass for a cleared one.
  void SetUp() override {
    // Whatever stood on the screen before is cleared.
    for (int offset = 0; offset < kDisplayBytes; ++offset) display.Store(offset, 0xB2);
    panel.DrawPanel();
  }
};

TEST_F(StatusPanelTest, DrawsThePanelOnACleanScreen) {
  EXPECT_EQ(Rows(display, CharacterRow), kPanelCharacters);
  EXPECT_EQ(Rows(display, AttributeRow), kPanelAttributes);
  // Samples outside the pictures: the first and last rows of the screen and the one directly above
  // row 10.
  for (int row : {1, 9, 25}) {
    EXPECT_EQ(CharacterRow(display, row), std::string(80, ' '));
    EXPECT_EQ(AttributeRow(display, row), std::string(80, '.'));
  }
  // 51 is the width from column 15 to column 65; a shorter bar would leave part of its row in
  // another colour and a longer one would run over the right edge.
  EXPECT_EQ(std::string(kPanelTitle).size(), 51u);
  EXPECT_EQ(std::string(kPanelBottomLine).size(), 51u);
}

TEST_F(StatusPanelTest, AMarkerIsOneCellAndTheLabelStays) {
  testing::MarkerRecorder recorder;
  // Attached only now, after SetUp has drawn the panel, so the recorder holds the stores of the
  // three calls below and none of the drawing.
  display.SetObserver(&recorder);
  panel.LightMarker(PanelMarker::kComplexShifted);
  // Lighting a lit marker must store again, as the panel keeps no state that could tell it to skip
  // the call; the recorder therefore expects the change twice.
  panel.LightMarker(PanelMarker::kComplexShifted);
  panel.ClearMarker(PanelMarker::kReset);
  EXPECT_EQ(recorder.Describe(), "+Complex-Shifted +Complex-Shifted -Reset");
  std::vector<std::string> attributes = kPanelAttributes;
  // kComplexShifted sits at column 23, row 18, which is element 8 and index 22. Clearing kReset,
  // which was unlit, leaves no trace in the attributes.
  attributes[18 - 10][22] = 'r';
  EXPECT_EQ(Rows(display, AttributeRow), attributes);
  EXPECT_EQ(Rows(display, CharacterRow), kPanelCharacters);
}

TEST_F(StatusPanelTest, FinishLeavesOnlyTheDoneMarkersLitAndTheCursorUnderThePanel) {
  // Hidden first, so that a visible cursor at the end can only come from FinishPanel.
  screen.HideCursor();
  // All markers are lit, which makes the eight that must go dark prove that they were cleared. The
  // cast needs the enum's values to run from 0 without gaps.
  for (int i = 0; i < kPanelMarkerCount; ++i) panel.LightMarker(static_cast<PanelMarker>(i));
  panel.FinishPanel();
  std::vector<std::string> attributes = kPanelAttributes;
  attributes[20 - 10][22] = 'r';
  // The Done markers stand in row 20 at columns 23 and 47, hence indexes 22 and 46.
  attributes[20 - 10][46] = 'r';
  EXPECT_EQ(Rows(display, AttributeRow), attributes);
  EXPECT_EQ(display.cursor_column(), 1);
  EXPECT_EQ(display.cursor_row(), 24);
  EXPECT_TRUE(display.CursorVisible());
  EXPECT_EQ(display.cursor_start_line(), 6);
  EXPECT_EQ(display.cursor_end_line(), 7);
}

}  // namespace
}  // namespace zelpor
