// What the panel sends to the terminal, as the terminal's own terminfo
// description spells it: the cursor's moves, colours only when the terminal
// has them, its cursor's visibility and shape where it has those, and each
// code page 437 character in UTF-8 when the locale's character set is UTF-8,
// else in the terminal's line-drawing set, else in plain ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/host.h"

namespace zelpor {

class TerminalDescription {
 public:
  enum class Characters { kUtf8, kLineDrawing, kAscii };

  explicit TerminalDescription(Host& host) : host_(host) {}

  // Loads the description of TERM's terminal. It is unusable where there is
  // none, or where it cannot place the cursor or clear the screen (TERM=dumb).
  void Load();

  bool usable() const { return usable_; }
  bool colours() const { return colours_; }
  Characters characters() const { return characters_; }

  // Each appends to out. Every sequence that sets attributes resets them
  // first, and every reset leaves the line-drawing set.
  void AppendPosition(int column, int row, std::string& out) const;
  // A PC attribute; light grey on black, the DOS screen's own colours, is the
  // terminal's default colours, so the panel fits a light or a dark terminal.
  void AppendAttribute(std::uint8_t attribute, std::string& out);
  void AppendCharacter(std::uint8_t c, std::string& out);
  void AppendReset(std::string& out);
  void AppendClear(std::string& out);
  void AppendCursorVisible(bool visible, std::string& out) const;
  // What gives the shell the terminal back: its colours, its cursor and its
  // cursor's shape.
  std::string Release() const;

  static constexpr std::uint8_t kDefaultAttribute = 0x07;

 private:
  Host& host_;
  bool usable_ = false;
  bool colours_ = false;
  Characters characters_ = Characters::kAscii;
  bool in_line_drawing_ = false;
  // The description places the cursor as ANSI does ("ESC [ row ; column H",
  // from 1), as most do: the position is then written without filling in
  // the capability each time, the same bytes.
  bool ansi_position_ = false;
  std::string reset_;
  std::string clear_;
  std::string bold_;
  std::string blink_;
  std::string hide_cursor_;
  std::string show_cursor_;
  std::string default_cursor_shape_;
  std::string enter_line_drawing_;
  std::string exit_line_drawing_;
  const std::string& Foreground(int pc);
  const std::string& Background(int pc);
  int colour_count_ = -1;
  // Filled in as the panel first uses each (empty: not yet).
  std::array<std::string, 16> foreground_;
  std::array<std::string, 8> background_;
  // The terminal's character for each line-drawing letter, or 0.
  std::array<char, 128> line_drawing_{};
};

}  // namespace zelpor
