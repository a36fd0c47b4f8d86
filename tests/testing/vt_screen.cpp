/*
 * Keeps a grid of cells, a cursor and the current attributes, and changes them as bytes come in.
 * Feed sorts the bytes into character set switches, control sequences and glyphs; Sequence applies
 * a control sequence to the state, and Put stamps a glyph with that state and moves the cursor.
 * The state lasts between Feed calls, but a partly received sequence does not, so each call needs
 * whole sequences and whole UTF-8 characters.
 */
#include "testing/vt_screen.h"

#include <cstdlib>
#include <sstream>

namespace zelpor::testing {

void VtScreen::Put(char32_t glyph) {
  // After a glyph in column 80 of 80 the cursor rests at 81, and only the next glyph wraps.
  // Filling the bottom right cell therefore counts nothing as outside, while one more glyph moves
  // to row 26 and does.
  if (column_ > columns_) {  // the pending wrap of the last column
    column_ = 1;
    ++row_;
  }
  if (row_ > rows_ || column_ > columns_) {
    ++writes_outside_;
    return;
  }
  // Columns and rows count from 1 and cells lie row by row: column 3 of row 2 on 80 columns is
  // index 82.
  VtCell& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)];
  cell = VtCell{glyph, foreground_, background_, blink_, true, bold_, default_colours_};
  ++column_;
}

void VtScreen::Sequence(const std::string& parameters, char final_byte) {
  std::vector<int> numbers;
  // On an empty string parameters[0] is the terminating null, so this test needs no length check.
  std::stringstream in(parameters[0] == '?' ? parameters.substr(1) : parameters);
  // An empty parameter counts as 0, so ";5" gives 0 and 5.
  for (std::string part; std::getline(in, part, ';');) numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  switch (final_byte) {
    case 'H':
      // A missing or zero coordinate means 1, so a bare ESC [ H goes to the top left.
      row_ = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1;
      column_ = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
      break;
    case 'J':
      // The whole grid is cleared whatever the parameter, and the cursor stays where it is.
      for (VtCell& cell : cells_) cell = VtCell{};
      break;
    case 'm':
      if (numbers.empty()) numbers.push_back(0);
      // Parameters apply from left to right: "0;1;31" resets first and then sets bold and red.
      for (int n : numbers) {
        if (n == 0) {
          foreground_ = 7;
          background_ = 0;
          blink_ = false;
          bold_ = false;
          default_colours_ = true;
        } else if (n == 1) {
          bold_ = true;
        } else if (n == 39 || n == 49) {
          (n == 39 ? foreground_ : background_) = n == 39 ? 7 : 0;
          // After "31;44", a 39 alone leaves background 4, so the cell still counts as drawn in
          // set colours.
          default_colours_ = foreground_ == 7 && background_ == 0;
        } else if (n >= 30 && n <= 37) {
          foreground_ = n - 30;
          default_colours_ = false;
        } else if (n >= 90 && n <= 97) {
          foreground_ = n - 90 + 8;
          default_colours_ = false;
        } else if (n >= 40 && n <= 47) {
          background_ = n - 40;
          default_colours_ = false;
        } else if (n == 5) {
          blink_ = true;
        }
      }
      break;
    case 'h':
    case 'l':
      if (parameters[0] == '?') {
        for (int n : numbers) {
          if (n == 25) cursor_visible_ = final_byte == 'h';
        }
      }
      break;
    case 'q':
      cursor_style_ = numbers.empty() ? 0 : numbers[0];
      break;
    default: break;
  }
}

namespace {

// The VT100 line-drawing set, from the backquote on; the block is where
// terminfo's own table puts it.
char32_t LineDrawingGlyph(char c) {
  // Indexed by distance from the backquote: 'q' is 17 places on and gives U+2500, the horizontal
  // line.
  static constexpr char32_t kFromBackquote[] = {
      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
      U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
      U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
      U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};
  if (c == '0') return U'\u2588';
  if (c >= '`' && c <= '~') return kFromBackquote[c - '`'];
  return static_cast<unsigned char>(c);
}

}  // namespace

void VtScreen::Feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) ++bytes_above_ascii_;
    if (c == 0x1B && i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      // G0 designated; G1 is taken to hold the line-drawing set.
      if (bytes[i + 1] == '(') g0_line_drawing_ = bytes[i + 2] == '0';
      i += 3;
      continue;
    }
    if (c == 0x0E || c == 0x0F) {
      shifted_out_ = c == 0x0E;
      ++i;
      continue;
    }
    // ESC lies below 0x20, so control sequences still get past this branch while line drawing is
    // on.
    if (c < 0x80 && c >= 0x20 && line_drawing()) {
      Put(LineDrawingGlyph(static_cast<char>(c)));
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      std::string parameters = bytes.substr(i + 2, end - i - 2);
      // The cursor shape sequence has a space before its final byte, as in ESC [ 2 SP q; without
      // it the parameter is plain "2".
      if (!parameters.empty() && parameters.back() == ' ') parameters.pop_back();
      Sequence(parameters, bytes[end]);
      i = end + 1;
      continue;
    }
    // The first byte gives the top bits and the number of bytes to follow, each adding six bits:
    // E2 94 80 goes from 2 to 0x94 to 0x2500.
    char32_t glyph = c;
    int extra = 0;
    if (c >= 0xF0) {
      glyph = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      glyph = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      glyph = c & 0x1F;
      extra = 1;
    }
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < bytes.size(); ++k)
      glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    Put(glyph);
  }
}

}  // namespace zelpor::testing
