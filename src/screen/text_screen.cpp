/*
 * Turns character, attribute and frame requests into bytes of display memory and tells the refresh
 * object about them. Each cell takes two neighbouring bytes, the character first and its attribute
 * after it. Cell writes pass through StoreCells, which reports whether a cell changed, so
 * redrawing the same cells there causes no refresh; the character-only and attribute-only writers
 * notify each time. Blocks and frames are built row by row from these primitives, with RepeatChar
 * supplying the runs.
 */
#include "screen/text_screen.h"

namespace zelpor {
namespace {

struct FrameCharacters {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Styles 3 and 4 mix the other two: 3 takes its horizontal (196) from style 1 and its vertical
// (186) from style 2, and 4 does the reverse. A style from 5 up is itself the character, cut to
// its low byte, so 0x0141 draws all six pieces with 65.
FrameCharacters FrameFor(std::uint16_t style) {
  switch (style) {
    case 0: return {32, 32, 32, 32, 32, 32};
    case 1: return {218, 191, 192, 217, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186};
    case 3: return {214, 183, 211, 189, 196, 186};
    case 4: return {213, 184, 212, 190, 205, 179};
    default: {
      const auto c = static_cast<std::uint8_t>(style & 0xFF);
      return {c, c, c, c, c, c};
    }
  }
}

// Takes the character by reference so that the pointer given to Text is to the caller's byte, not
// to a parameter that ends with this call.
Text One(const std::uint8_t& c) { return Text(&c, 1); }

}  // namespace

// A negative count also gives an empty string, because the loop never runs.
String80 RepeatChar(int count, std::uint8_t character) {
  String80 result;
  if (count == 0) return result;
  if (count > 80) count = 1;
  for (int i = 0; i < count; ++i) result.Append(character);
  return result;
}

bool TextScreen::StoreCells(int column, int row, std::uint8_t attribute, Text text) {
  return display_.StoreCells(DisplayMemory::CellOffset(column, row), text.Data(), text.Length(), attribute);
}

void TextScreen::WriteCells(int column, int row, std::uint8_t attribute, Text text) {
  // Cells written as they stood (a lit marker lit again) change nothing to show.
  if (StoreCells(column, row, attribute, text)) Changed();
}

// The step of 2 passes over the attribute bytes, so the colours already there stay. Text positions
// count from 1.
void TextScreen::WriteCharsOnly(int column, int row, Text text) {
  int offset = DisplayMemory::CellOffset(column, row);
  for (int i = 1; i <= text.Length(); ++i, offset += 2) display_.Store(offset, text.At(i));
  Changed();
}

void TextScreen::SetAttributeRun(int column, int row, std::uint8_t attribute, std::int16_t count) {
  // The attribute is the second byte of the cell, hence the 1 added to the offset.
  int offset = DisplayMemory::CellOffset(column, row) + 1;
  for (int i = 0; i < count; ++i, offset += 2) display_.Store(offset, attribute);
  Changed();
}

void TextScreen::SetBlockAttribute(int left, int top, int right, int bottom, int foreground, int background) {
  const std::uint8_t attribute = MakeAttribute(foreground, background);
  // The width is kept to 8 bits, so right may be at most one column short of left: 10 and 9 give 0
  // cells, but 10 and 8 give -1, which becomes 255.
  const auto width = static_cast<std::int16_t>((right - left + 1) & 0xFF);
  for (int row = top; row <= bottom; ++row) SetAttributeRun(left, row, attribute, width);
}

void TextScreen::ClearBlock(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                            int foreground, int background) {
  // Must come before the width is taken: columns 1 to 100 would ask RepeatChar for 100 blanks and
  // get one, while 1 to 80 gets all 80.
  if (right > 80) right = 80;
  const std::uint8_t attribute = MakeAttribute(foreground, background);
  const String80 blanks = RepeatChar((right - left + 1) & 0xFF, ' ');
  for (int row = top; row <= bottom; ++row) WriteCells(left, row, attribute, blanks);
}

void TextScreen::DrawFrame(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                           int foreground, int background, std::uint16_t style) {
  const FrameCharacters frame = FrameFor(style);
  const std::uint8_t attribute = MakeAttribute(foreground, background);
  // The corners take the two end columns: a frame from column 10 to 20 needs 9 characters, written
  // from column 11 to 19.
  const String80 horizontal = RepeatChar(right - left - 1, frame.horizontal);
  WriteCells(left, top, attribute, One(frame.top_left));
  WriteCells(left + 1, top, attribute, horizontal);
  WriteCells(right, top, attribute, One(frame.top_right));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    WriteCells(left, row, attribute, One(frame.vertical));
    WriteCells(right, row, attribute, One(frame.vertical));
  }
  WriteCells(left, bottom, attribute, One(frame.bottom_left));
  WriteCells(left + 1, bottom, attribute, horizontal);
  WriteCells(right, bottom, attribute, One(frame.bottom_right));
}

void TextScreen::DrawFilledFrame(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                                 int foreground, int background, std::uint16_t style) {
  DrawFrame(left, top, right, bottom, foreground, background, style);
  // The inside is one cell smaller on each side, so the frame just drawn is left alone: columns 10
  // to 20 clear 11 to 19.
  ClearBlock(static_cast<std::int16_t>(left + 1), static_cast<std::int16_t>(top + 1),
             static_cast<std::int16_t>(right - 1), static_cast<std::int16_t>(bottom - 1), foreground, background);
}

void TextScreen::FillBlockWithChar(int left, int top, int right, int bottom, int foreground, int background,
                                   std::uint8_t character) {
  // Attributes and characters are written in separate passes, and each pass notifies once per row.
  SetBlockAttribute(left, top, right, bottom, foreground, background);
  const String80 run = RepeatChar(right - left + 1, character);
  for (int row = top; row <= bottom; ++row) WriteCharsOnly(left, row, run);
}

void TextScreen::SetCursorShape(int start_line, int end_line) {
  display_.SetCursorShape(start_line, end_line);
  Changed();
}

void TextScreen::RestoreCursor() {
  SetCursorShape(6, 7);  // the colour display's underline
}

void TextScreen::MoveCursor(int column, int row) {
  // Columns and rows count from 1, and both limits are themselves valid positions.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  display_.SetCursorPosition(column, row);
  Changed();
}

void TextScreen::ClearScreen() {
  const String80 blanks = RepeatChar(kScreenColumns, ' ');
  // Uses StoreCells rather than WriteCells, so the whole clear ends in one notification instead of
  // one per changed row.
  for (int row = 1; row <= kScreenRows; ++row) StoreCells(1, row, kStartupAttribute, blanks);
  display_.SetCursorPosition(1, 1);
  Changed();
}

}  // namespace zelpor
