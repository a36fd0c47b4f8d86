#include "screen/terminal_presenter.h"

#include <cstdio>
#include <cstring>

#include "screen/cp437.h"

namespace zelpor {
namespace {

// PC colour numbers 0 to 7 in ANSI order: PC 1 is blue and 4 red, the reverse
// of ANSI.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalPresenter::TerminalPresenter(Host& host, const DisplayMemory& display) : host_(host), display_(display) {
  // A terminal that cannot show the panel gets nothing: one that says it
  // understands no escape codes, or one smaller than the panel.
  const char* term = host_.TerminalEnvironment("TERM");
  int columns = 0;
  int rows = 0;
  active_ = host_.OpenTerminal() && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0 &&
            host_.TerminalSize(&columns, &rows) && columns >= kScreenColumns && rows >= kScreenRows;
  // The no-colour convention: a value that is not empty turns colours off.
  const char* no_color = host_.TerminalEnvironment("NO_COLOR");
  colours_ = no_color == nullptr || *no_color == '\0';
  out_.reserve(64 * 1024);
  // The first refresh waits like every other: by then the panel stands.
  if (active_) last_refresh_ms_ = host_.MonotonicMilliseconds();
}

void TerminalPresenter::DisplayChanged() {
  if (!active_) return;
  const std::uint64_t now = host_.MonotonicMilliseconds();
  if (now - last_refresh_ms_ >= kRefreshIntervalMs) Refresh();
}

void TerminalPresenter::ForgetShown() {
  cleared_ = false;
  cell_shown_.fill(false);
  shown_cursor_column_ = -1;
  shown_cursor_row_ = -1;
  shown_cursor_visible_ = -1;
}

void TerminalPresenter::AppendPosition(int column, int row) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out_.append(text, static_cast<std::size_t>(n));
}

void TerminalPresenter::AppendAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  if (!colours_) {
    // Without colours a bright foreground (a lit marker, the title) is bold.
    out_ += foreground >= 8 ? "\x1b[0;1m" : "\x1b[0m";
    shown_attribute_ = attribute;
    return;
  }
  const int background = (attribute >> 4) & 0x07;
  char text[24];
  const int n = std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm",
                              foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8],
                              40 + kAnsiColour[background], (attribute & 0x80) != 0 ? ";5" : "");
  out_.append(text, static_cast<std::size_t>(n));
  shown_attribute_ = attribute;
}

void TerminalPresenter::BeforeStandardOutput() {
  Refresh();
  if (active_ && !yielded_ && host_.StandardOutputIsTerminal()) {
    // The text takes the terminal over from its top on a clear screen, so it
    // reads in full and the shell's prompt starts on a line of its own after
    // it, not inside what is left of the panel.
    static constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[0 q";
    host_.WriteTerminal(kClear, sizeof kClear - 1);
    bytes_sent_ += sizeof kClear - 1;
    yielded_ = true;
  }
}

void TerminalPresenter::Refresh() {
  if (!active_ || yielded_) return;
  // Resized, or continued after Ctrl-Z: the terminal shows something else
  // now, and everything is sent again.
  if (host_.TerminalNeedsRedraw()) ForgetShown();
  int terminal_columns = 0;
  int terminal_rows = 0;
  if (host_.TerminalSize(&terminal_columns, &terminal_rows) &&
      (terminal_columns < kScreenColumns || terminal_rows < kScreenRows)) {
    // Too small for the panel now: nothing is drawn until it is large again.
    ForgetShown();
    last_refresh_ms_ = host_.MonotonicMilliseconds();
    return;
  }
  out_.clear();
  if (!cleared_) {
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    cleared_ = true;
    shown_attribute_ = -1;
  }
  int columns = kScreenColumns;
  int rows = kScreenRows;
  host_.TerminalSize(&columns, &rows);
  int pen_column = -1;
  int pen_row = -1;
  for (int row = 1; row <= kScreenRows && row <= rows; ++row) {
    for (int column = 1; column <= kScreenColumns && column <= columns; ++column) {
      const int offset = DisplayMemory::CellOffset(column, row);
      const int cell = offset / 2;
      const std::uint8_t character = display_.At(offset);
      const std::uint8_t attribute = display_.At(offset + 1);
      if (cell_shown_[static_cast<std::size_t>(cell)] && shown_[static_cast<std::size_t>(offset)] == character &&
          shown_[static_cast<std::size_t>(offset + 1)] == attribute)
        continue;
      if (pen_column != column || pen_row != row) AppendPosition(column, row);
      if (attribute != shown_attribute_) AppendAttribute(attribute);
      char glyph[4];
      out_.append(glyph, static_cast<std::size_t>(AppendCp437AsUtf8(character, glyph)));
      shown_[static_cast<std::size_t>(offset)] = character;
      shown_[static_cast<std::size_t>(offset + 1)] = attribute;
      cell_shown_[static_cast<std::size_t>(cell)] = true;
      // After the last column the terminal's cursor waits to wrap; place it anew.
      pen_column = column == columns || column == kScreenColumns ? -1 : column + 1;
      pen_row = row;
      shown_cursor_column_ = -1;
    }
  }
  const int cursor_visible = display_.CursorVisible() ? 1 : 0;
  if (cursor_visible != shown_cursor_visible_) {
    // The PC's normal cursor is a blinking underline.
    out_ += cursor_visible != 0 ? "\x1b[3 q\x1b[?25h" : "\x1b[?25l";
    shown_cursor_visible_ = cursor_visible;
  }
  if (display_.cursor_column() != shown_cursor_column_ || display_.cursor_row() != shown_cursor_row_) {
    const int column = display_.cursor_column() <= columns ? display_.cursor_column() : columns;
    const int row = display_.cursor_row() <= rows ? display_.cursor_row() : rows;
    AppendPosition(column, row);
    shown_cursor_column_ = display_.cursor_column();
    shown_cursor_row_ = display_.cursor_row();
  }
  if (!out_.empty()) {
    host_.WriteTerminal(out_.data(), out_.size());
    bytes_sent_ += out_.size();
  }
  last_refresh_ms_ = host_.MonotonicMilliseconds();
}

void TerminalPresenter::LeaveTerminal() {
  if (!active_) return;
  Refresh();
  // The terminal's own cursor shape comes back too.
  static constexpr char kUsable[] = "\x1b[0m\x1b[?25h\x1b[0 q";
  host_.WriteTerminal(kUsable, sizeof kUsable - 1);
  bytes_sent_ += sizeof kUsable - 1;
}

}  // namespace zelpor
