#include "screen/terminal_description.h"

#include <charconv>
#include <string>
#include <utility>

#include "text/cp437.h"

namespace zelpor {
namespace {

// PC colour numbers 0 to 7 in ANSI order: PC 1 is blue and 4 red, the reverse
// of ANSI.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// "ESC [ row ; column H", short enough to need no heap.
std::string AnsiPosition(int column, int row) {
  std::string text = "\x1b[";
  char digits[12];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, row).ptr);
  text += ';';
  text.append(digits, std::to_chars(digits, digits + sizeof digits, column).ptr);
  text += 'H';
  return text;
}

}  // namespace

void TerminalDescription::Load() {
  const char* term = host_.TerminalEnvironment("TERM");
  if (term == nullptr || *term == '\0' || !host_.LoadTerminalDescription(term)) return;
  const auto string = [&](const char* capability, int first = 0) { return host_.TerminalString(capability, first, 0); };
  clear_ = string("clear");
  const std::string home = host_.TerminalString("cup", 0, 0);
  usable_ = !clear_.empty() && !home.empty();
  if (!usable_) return;
  ansi_position_ = home == AnsiPosition(1, 1);
  for (const auto& [column, row] : {std::pair{20, 10}, std::pair{80, 25}})
    ansi_position_ = ansi_position_ && host_.TerminalString("cup", row - 1, column - 1) == AnsiPosition(column, row);
  reset_ = string("sgr0");
  bold_ = string("bold");
  blink_ = string("blink");
  hide_cursor_ = string("civis");
  // The PC's normal cursor is a blinking underline; the shape goes after
  // cnorm, which may set the blinking.
  show_cursor_ = string("cnorm") + string("Ss", 3);
  default_cursor_shape_ = string("Se");

  // The no-colour convention: a value that is not empty turns colours off.
  const char* no_color = host_.TerminalEnvironment("NO_COLOR");
  colour_count_ = host_.TerminalNumber("colors");
  colours_ = colour_count_ >= 8 && (no_color == nullptr || *no_color == '\0');

  if (host_.LocaleIsUtf8()) {
    characters_ = Characters::kUtf8;
    return;
  }
  // acsc pairs each line-drawing letter with the terminal's own character.
  const std::string pairs = string("acsc");
  enter_line_drawing_ = string("smacs");
  exit_line_drawing_ = string("rmacs");
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(pairs[i]);
    if (letter < 128) line_drawing_[letter] = pairs[i + 1];
  }
  characters_ = pairs.empty() || enter_line_drawing_.empty() ? Characters::kAscii : Characters::kLineDrawing;
  // Some terminals take the line-drawing set into use only when told (a
  // VT100 holds it in G1): enacs says so, and goes with every clear.
  if (characters_ == Characters::kLineDrawing) clear_ = string("enacs") + clear_;
}

void TerminalDescription::AppendPosition(int column, int row, std::string& out) const {
  out += ansi_position_ ? AnsiPosition(column, row) : host_.TerminalString("cup", row - 1, column - 1);
}

void TerminalDescription::AppendReset(std::string& out) {
  out += reset_;
  if (in_line_drawing_) out += exit_line_drawing_;
  in_line_drawing_ = false;
}

void TerminalDescription::AppendClear(std::string& out) {
  AppendReset(out);
  out += clear_;
}

// A colour's sequence is filled in the first time the panel uses it: the
// panel uses a few of the 24.
const std::string& TerminalDescription::Foreground(int pc) {
  std::string& sequence = foreground_[static_cast<std::size_t>(pc)];
  if (sequence.empty()) {
    const int ansi = kAnsiColour[pc & 7];
    // Without a colour of its own for the bright half, bold brightens.
    sequence = pc < 8               ? host_.TerminalString("setaf", ansi, 0)
               : colour_count_ >= 16 ? host_.TerminalString("setaf", ansi + 8, 0)
                                     : bold_ + host_.TerminalString("setaf", ansi, 0);
  }
  return sequence;
}

const std::string& TerminalDescription::Background(int pc) {
  std::string& sequence = background_[static_cast<std::size_t>(pc)];
  if (sequence.empty()) sequence = host_.TerminalString("setab", kAnsiColour[pc], 0);
  return sequence;
}

void TerminalDescription::AppendAttribute(std::uint8_t attribute, std::string& out) {
  AppendReset(out);
  if (attribute == kDefaultAttribute) return;
  const int foreground = attribute & 0x0F;
  if (colours_) {
    out += Foreground(foreground);
    out += Background((attribute >> 4) & 0x07);
    if ((attribute & 0x80) != 0) out += blink_;
  } else if (foreground >= 8) {
    // Without colours a bright foreground (a lit marker, the title) is bold.
    out += bold_;
  }
}

void TerminalDescription::AppendCharacter(std::uint8_t c, std::string& out) {
  if (characters_ == Characters::kUtf8) {
    char glyph[4];
    out.append(glyph, static_cast<std::size_t>(AppendCp437AsUtf8(c, glyph)));
    return;
  }
  const char letter = characters_ == Characters::kLineDrawing ? Cp437LineDrawing(c) : 0;
  const char drawn = letter != 0 ? line_drawing_[static_cast<std::size_t>(letter)] : 0;
  if (drawn != 0) {
    if (!in_line_drawing_) out += enter_line_drawing_;
    in_line_drawing_ = true;
    out += drawn;
    return;
  }
  if (in_line_drawing_) out += exit_line_drawing_;
  in_line_drawing_ = false;
  out += Cp437Ascii(c);
}

void TerminalDescription::AppendCursorVisible(bool visible, std::string& out) const {
  out += visible ? show_cursor_ : hide_cursor_;
}

std::string TerminalDescription::Release() const {
  return reset_ + exit_line_drawing_ + host_.TerminalString("cnorm", 0, 0) + default_cursor_shape_;
}

}  // namespace zelpor
