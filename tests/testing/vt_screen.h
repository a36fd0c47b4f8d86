// A small terminal for tests: interprets the escape sequences the presenter
// sends (cursor position, erase display, SGR colours and bold, cursor
// visibility and shape, the VT100 line-drawing set by ESC ( 0 or by SO) and
// UTF-8 text into a grid of cells.
#pragma once

#include <string>
#include <vector>

namespace zelpor::testing {

struct VtCell {
  char32_t glyph = U' ';
  int foreground = 7;  // ANSI 0-15
  int background = 0;  // ANSI 0-7
  bool blink = false;
  bool written = false;
  bool bold = false;
  // Drawn in the terminal's own colours, not in set ones.
  bool default_colours = true;
};

class VtScreen {
 public:
  VtScreen(int columns = 80, int rows = 25) : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  void Feed(const std::string& bytes);

  const VtCell& Cell(int column, int row) const { return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)]; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }
  // Text written past the terminal's edge.
  int writes_outside() const { return writes_outside_; }
  // The SGR state now, as a shell's next output would get it.
  bool attributes_reset() const {
    return foreground_ == 7 && background_ == 0 && !blink_ && !bold_ && default_colours_ && !line_drawing();
  }
  bool line_drawing() const { return g0_line_drawing_ ? !shifted_out_ : shifted_out_; }
  // Bytes above 127 received.
  int bytes_above_ascii() const { return bytes_above_ascii_; }

 private:
  void Put(char32_t glyph);
  void Sequence(const std::string& parameters, char final_byte);

  int columns_;
  int rows_;
  std::vector<VtCell> cells_;
  int column_ = 1;
  int row_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool blink_ = false;
  bool default_colours_ = true;
  bool bold_ = false;
  // G0 holds the line-drawing set (ESC ( 0); SO shifts to G1, which holds it.
  bool g0_line_drawing_ = false;
  bool shifted_out_ = false;
  int bytes_above_ascii_ = 0;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  int writes_outside_ = 0;
};

}  // namespace zelpor::testing
