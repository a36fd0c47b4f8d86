/*
 * Draws with TextScreen into a DisplayMemory and reads the cells back. The fixture clears the
 * screen before each test, and Row turns part of a row into a string in which a cell that still
 * has the start-up attribute appears as a dot. One string comparison therefore shows both which
 * cells were drawn and what they hold, provided the test draws with an attribute other than 0x07.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zelpor {
namespace {

// Rows of a display as "c" characters, with every cell whose attribute is not
// the background shown as its character and the rest as '.'.
class TextScreenTest : public ::testing::Test {
 protected:
  // The display must stay declared before the screen: members are built in this order, and the
  // screen keeps a reference to the display.
  DisplayMemory display;
  TextScreen screen{display};

  // Row's dots depend on this: a cell counts as untouched only while it has the attribute that
  // clearing gives it.
  void SetUp() override { screen.ClearScreen(); }

  std::string Row(int row, int from = 1, int to = 80) const {
    std::string text;
    // Both ends are included. A character drawn with attribute 0x07 would also come out as a dot.
    for (int column = from; column <= to; ++column)
      text += display.Attribute(column, row) == TextScreen::kStartupAttribute ? '.'
                                                                              : static_cast<char>(display.Character(column, row));
    return text;
  }
};

TEST_F(TextScreenTest, MakeAttributeComposesWithoutMasking) {
  EXPECT_EQ(MakeAttribute(12, 7), 0x7C);
  EXPECT_EQ(MakeAttribute(0, 7), 0x70);
  EXPECT_EQ(MakeAttribute(7, 1), 0x17);
  EXPECT_EQ(MakeAttribute(11, 0), 0x0B);
  // 20 is 0x14, so its bit 4 lands in the background half: the byte reads as foreground 4 on
  // background 1.
  EXPECT_EQ(MakeAttribute(20, 0), 0x14);
  EXPECT_EQ(MakeAttribute(128, 0), 0x80);
  EXPECT_EQ(MakeAttribute(0, 16), 0x00) << "the low 8 bits";
}

TEST_F(TextScreenTest, RepeatCharCounts) {
  // A count of 81 gives one character, not 80, so a caller cannot rely on clipping here.
  for (auto [count, length] : {std::pair{0, 0}, {1, 1}, {80, 80}, {81, 1}, {255, 1}, {-1, 0}}) {
    EXPECT_EQ(RepeatChar(count, 'x').Length(), length) << count;
  }
}

TEST_F(TextScreenTest, RunsPastColumn80GoOnInTheNextRow) {
  // Columns 75 to 80 take the six characters 012345; the other four go to columns 1 to 4 of row 4,
  // and column 5 stays a dot.
  screen.WriteCells(75, 3, 0x1F, Text("0123456789"));
  EXPECT_EQ(Row(3, 75, 80), "012345");
  EXPECT_EQ(Row(4, 1, 5), "6789.");
  EXPECT_EQ(display.Attribute(4, 4), 0x1F);
}

TEST_F(TextScreenTest, CharactersAndAttributesCanBeWrittenApart) {
  screen.WriteCells(1, 1, 0x1F, Text("abc"));
  screen.WriteCharsOnly(2, 1, Text("XY"));
  EXPECT_EQ(Row(1, 1, 4), "aXY.");
  EXPECT_EQ(display.Attribute(3, 1), 0x1F);
  // The run covers columns 1 and 2 only, so column 3 must keep 0x1F, and the characters must stay.
  screen.SetAttributeRun(1, 1, 0x70, 2);
  EXPECT_EQ(display.Attribute(1, 1), 0x70);
  EXPECT_EQ(display.Attribute(3, 1), 0x1F);
  EXPECT_EQ(display.Character(1, 1), 'a');
  screen.SetAttributeRun(1, 1, 0x44, 0);
  EXPECT_EQ(display.Attribute(1, 1), 0x70) << "a count of 0 writes nothing";
}

TEST_F(TextScreenTest, ClearBlockKeepsItsRightEdgeTo80) {
  screen.WriteCells(1, 6, 0x1F, Text("next row stays"));
  // The right edge 90 is cut to 80. Without the cut, ten more cells would run on into columns 1 to
  // 10 of row 6 and wipe the text written there.
  screen.ClearBlock(70, 5, 90, 5, 0, 7);
  EXPECT_EQ(Row(5, 69, 80), ".           ");
  EXPECT_EQ(display.Attribute(80, 5), 0x70);
  EXPECT_EQ(Row(6, 1, 14), "next row stays");
  screen.ClearBlock(1, 8, 3, 7, 0, 7);  // top below bottom: nothing
  EXPECT_EQ(Row(7, 1, 3) + Row(8, 1, 3), "......");
}

TEST_F(TextScreenTest, FramesByStyle) {
  struct Case {
    std::uint16_t style;
    const char* top;
    const char* side;
    const char* bottom;
  };
  // Style 0 draws blanks, which show as spaces because they carry the frame's attribute. Styles 1
  // to 4 pick line characters, 65 draws the whole frame with 'A', and 0x1DB shows that only the
  // low byte, 0xDB, is used as the character.
  const Case cases[] = {
      {0, "    ", " .. ", "    "},
      {1, "\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xBB", "\xBA..\xBA", "\xC8\xCD\xCD\xBC"},
      {3, "\xD6\xC4\xC4\xB7", "\xBA..\xBA", "\xD3\xC4\xC4\xBD"},
      {4, "\xD5\xCD\xCD\xB8", "\xB3..\xB3", "\xD4\xCD\xCD\xBE"},
      {65, "AAAA", "A..A", "AAAA"},
      {0x1DB, "\xDB\xDB\xDB\xDB", "\xDB..\xDB", "\xDB\xDB\xDB\xDB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Without this, a cell that one style failed to draw could still show the previous style's
    // character.
    screen.ClearScreen();
    screen.DrawFrame(10, 2, 13, 4, 0, 7, c.style);
    EXPECT_EQ(Row(2, 10, 13), c.top);
    EXPECT_EQ(Row(3, 10, 13), c.side);
    EXPECT_EQ(Row(4, 10, 13), c.bottom);
  }
}

TEST_F(TextScreenTest, NarrowFramesHaveNoSidesOrNoEdges) {
  screen.DrawFrame(1, 1, 4, 2, 0, 7, 1);  // two rows: no side cells
  EXPECT_EQ(Row(1, 1, 5), "\xDA\xC4\xC4\xBF.");
  EXPECT_EQ(Row(2, 1, 5), "\xC0\xC4\xC4\xD9.");
  EXPECT_EQ(Row(3, 1, 5), ".....");
  screen.DrawFrame(10, 5, 11, 7, 0, 7, 2);  // two columns: empty edges between the corners
  EXPECT_EQ(Row(5, 9, 12), ".\xC9\xBB.");
  EXPECT_EQ(Row(6, 9, 12), ".\xBA\xBA.");
  EXPECT_EQ(Row(7, 9, 12), ".\xC8\xBC.");
}

TEST_F(TextScreenTest, FilledFramesAndFilledBlocks) {
  // The x's fill columns 5 to 9. The frame's inside, columns 5 to 7, must turn blank, and its
  // right side replaces the x in column 8.
  screen.WriteCells(5, 5, 0x1F, Text("xxxxx"));
  screen.DrawFilledFrame(4, 4, 8, 6, 0, 7, 1);
  EXPECT_EQ(Row(5, 4, 8), "\xB3   \xB3");
  EXPECT_EQ(display.Attribute(6, 5), 0x70);
  screen.WriteCells(30, 10, 0x1F, Text("old"));
  screen.FillBlockWithChar(30, 10, 32, 22, 11, 0, 222);
  for (int row = 10; row <= 22; ++row) {
    for (int column = 30; column <= 32; ++column) {
      ASSERT_EQ(display.Character(column, row), 222);
      ASSERT_EQ(display.Attribute(column, row), 0x0B);
    }
  }
  EXPECT_EQ(Row(23, 30, 32), "...");
}

TEST_F(TextScreenTest, TheCursor) {
  screen.MoveCursor(10, 5);
  // Each position is one step beyond a different edge of the 80 by 25 screen, so the cursor must
  // still be at 10, 5 afterwards.
  for (auto [column, row] : {std::pair{81, 1}, {0, 1}, {1, 0}, {1, 26}}) screen.MoveCursor(column, row);
  EXPECT_EQ(display.cursor_column(), 10);
  EXPECT_EQ(display.cursor_row(), 5);
  screen.HideCursor();
  EXPECT_FALSE(display.CursorVisible());
  screen.RestoreCursor();
  EXPECT_TRUE(display.CursorVisible());
  EXPECT_EQ(display.cursor_start_line(), 6) << "a colour display";
  EXPECT_EQ(display.cursor_end_line(), 7);
  screen.ClearScreen();
  EXPECT_EQ(display.cursor_column(), 1);
  EXPECT_EQ(display.cursor_row(), 1);
}

}  // namespace
}  // namespace zelpor
