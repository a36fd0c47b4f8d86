// The drawing layer under the status panel: characters, attributes, blocks,
// frames and the cursor, written straight into display memory.
//
// No operation clips at the screen edge: a run of cells past column 80 goes on
// at column 1 of the next row. Callers keep their writes inside the screen.
#pragma once

#include <cstdint>

#include "screen/display_memory.h"
#include "text/bounded_string.h"

namespace zelpor {

// Told after every operation that changed the display, so that a presenter can
// copy it out.
class DisplayRefresh {
 public:
  virtual ~DisplayRefresh() = default;
  virtual void DisplayChanged() = 0;
};

// The low 8 bits of background * 16 OR foreground; nothing is masked.
inline std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background * 16) | foreground) & 0xFF);
}

// Count copies of a character: none for 0, one for a count above 80.
String80 RepeatChar(int count, std::uint8_t character);

class TextScreen {
 public:
  // No cell can be read under a terminal's cursor: the start-up text attribute
  // is light grey on black, as at a command prompt.
  static constexpr std::uint8_t kStartupAttribute = 0x07;

  explicit TextScreen(DisplayMemory& display, DisplayRefresh* refresh = nullptr)
      : display_(display), refresh_(refresh) {}

  DisplayMemory& display() { return display_; }

  // Whether anything shows what is drawn: a terminal, or whoever observes the
  // display memory. What nobody sees need not be drawn.
  bool Seen() const { return seen_; }
  void SetSeen(bool seen) { seen_ = seen; }

  void WriteCells(int column, int row, std::uint8_t attribute, Text text);
  // One cell, as WriteCells of one character.
  void WriteCell(int column, int row, std::uint8_t attribute, std::uint8_t character) {
    if (display_.StoreCells(DisplayMemory::CellOffset(column, row), &character, 1, attribute)) Changed();
  }
  void WriteCharsOnly(int column, int row, Text text);
  void SetAttributeRun(int column, int row, std::uint8_t attribute, std::int16_t count);
  void SetBlockAttribute(int left, int top, int right, int bottom, int foreground, int background);
  void ClearBlock(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, int foreground,
                  int background);
  void DrawFrame(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, int foreground,
                 int background, std::uint16_t style);
  void DrawFilledFrame(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, int foreground,
                       int background, std::uint16_t style);
  void FillBlockWithChar(int left, int top, int right, int bottom, int foreground, int background,
                         std::uint8_t character);
  void SetCursorShape(int start_line, int end_line);
  void HideCursor() { SetCursorShape(14, 0); }
  void RestoreCursor();
  // A position off the screen leaves the cursor where it is.
  void MoveCursor(int column, int row);
  void ClearScreen();

 private:
  void Changed() {
    if (refresh_ != nullptr) refresh_->DisplayChanged();
  }
  // True when a cell changed.
  bool StoreCells(int column, int row, std::uint8_t attribute, Text text);

  DisplayMemory& display_;
  bool seen_ = true;
  DisplayRefresh* refresh_;
};

}  // namespace zelpor
