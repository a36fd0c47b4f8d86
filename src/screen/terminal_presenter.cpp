#include "screen/terminal_presenter.h"

#include <algorithm>
#include <cstring>

namespace zelpor {

TerminalPresenter::TerminalPresenter(Host& host, const DisplayMemory& display)
    : host_(host), display_(display), description_(host) {
  // A terminal that cannot show the panel gets nothing: one whose description
  // cannot place the cursor, or one smaller than the panel.
  int columns = 0;
  int rows = 0;
  FileStatus standard_output;
  const bool to_pipe = host_.StatusOfHandle(Host::kStandardOutput, &standard_output) == 0 &&
                       standard_output.is_pipe_or_socket;
  // The description is asked for only where there is a terminal to draw on.
  active_ = !to_pipe && host_.OpenTerminal() && host_.TerminalSize(&columns, &rows) && columns >= kScreenColumns &&
            rows >= kScreenRows;
  if (active_) description_.Load();
  active_ = active_ && description_.usable();
  if (!active_) return;
  out_.reserve(64 * 1024);
  host_.SetTerminalRelease(description_.Release());
  // The first refresh waits like every other: by then the panel stands.
  last_refresh_ms_ = host_.MonotonicMilliseconds();
}

void TerminalPresenter::DisplayChanged() {
  if (!active_) return;
  const std::uint64_t now = host_.MonotonicMilliseconds();
  if (now - last_refresh_ms_ >= kRefreshIntervalMs) Refresh();
}

void TerminalPresenter::ForgetShown() {
  cleared_ = false;
  notice_shown_ = false;
  cell_shown_.fill(false);
  shown_cursor_column_ = -1;
  shown_cursor_row_ = -1;
  shown_cursor_visible_ = -1;
}

void TerminalPresenter::Send() {
  if (out_.empty()) return;
  host_.WriteTerminal(out_.data(), out_.size());
  out_.clear();
}

void TerminalPresenter::BeforeStandardOutput() {
  Refresh();
  if (active_ && !yielded_ && host_.StandardOutputIsTerminal()) {
    // The text takes the terminal over from its top on a clear screen, so it
    // reads in full and the shell's prompt starts on a line of its own after
    // it, not inside what is left of the panel.
    out_.clear();
    description_.AppendClear(out_);
    out_ += description_.Release();
    Send();
    yielded_ = true;
  }
}

void TerminalPresenter::Refresh() {
  if (!active_ || yielded_) return;
  // Resized, or continued after Ctrl-Z: the terminal shows something else
  // now, and everything is sent again.
  if (host_.TerminalNeedsRedraw()) ForgetShown();
  out_.clear();
  int columns = kScreenColumns;
  int rows = kScreenRows;
  if (host_.TerminalSize(&columns, &rows) && (columns < kScreenColumns || rows < kScreenRows)) {
    Blank();
  } else {
    blanked_ = false;
    if (!cleared_) {
      description_.AppendClear(out_);
      cleared_ = true;
      shown_attribute_ = TerminalDescription::kDefaultAttribute;
      // A cleared terminal shows blanks in its own colours, as the display
      // shows a space in its normal attribute: only the other cells are sent.
      for (std::size_t at = 0; at < shown_.size(); at += 2) {
        shown_[at] = ' ';
        shown_[at + 1] = TerminalDescription::kDefaultAttribute;
      }
      cell_shown_.fill(true);
    }
    AppendChangedCells(columns);
    AppendNotice();
    AppendCursor();
    Send();
  }
  last_refresh_ms_ = host_.MonotonicMilliseconds();
}

void TerminalPresenter::Blank() {
  // Too small for the panel now: the window is cleared once and nothing is
  // drawn until it is large again; then the panel comes back whole.
  ForgetShown();
  if (blanked_) return;
  description_.AppendClear(out_);
  description_.AppendCursorVisible(true, out_);
  Send();
  blanked_ = true;
}

void TerminalPresenter::AppendChangedCells(int columns) {
  bool sent_cells = false;
  int pen_column = -1;
  int pen_row = -1;
  // The bottom row is the notice's while there is one.
  const int last_row = notice_.empty() ? kScreenRows : kScreenRows - 1;
  for (int row = 1; row <= last_row; ++row) {
    // A row the terminal shows as the display has it is passed over whole:
    // most refreshes change a cell or two.
    const std::size_t row_at = static_cast<std::size_t>(DisplayMemory::CellOffset(1, row));
    if (std::find(cell_shown_.begin() + row_at / 2, cell_shown_.begin() + row_at / 2 + kScreenColumns, false) ==
            cell_shown_.begin() + row_at / 2 + kScreenColumns &&
        std::memcmp(shown_.data() + row_at, display_.Row(row), 2 * kScreenColumns) == 0)
      continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const int offset = DisplayMemory::CellOffset(column, row);
      const auto at = static_cast<std::size_t>(offset);
      const std::uint8_t character = display_.At(offset);
      const std::uint8_t attribute = display_.At(offset + 1);
      if (cell_shown_[at / 2] && shown_[at] == character && shown_[at + 1] == attribute) continue;
      if (pen_column != column || pen_row != row) description_.AppendPosition(column, row, out_);
      if (attribute != shown_attribute_) {
        description_.AppendAttribute(attribute, out_);
        shown_attribute_ = attribute;
      }
      description_.AppendCharacter(character, out_);
      shown_[at] = character;
      shown_[at + 1] = attribute;
      cell_shown_[at / 2] = true;
      sent_cells = true;
      // After the last column the terminal's cursor waits to wrap; place it anew.
      pen_column = column == columns || column == kScreenColumns ? -1 : column + 1;
      pen_row = row;
      shown_cursor_column_ = -1;
    }
  }
  // The terminal is left in its own colours between refreshes.
  if (sent_cells) {
    description_.AppendReset(out_);
    shown_attribute_ = TerminalDescription::kDefaultAttribute;
  }
}

void TerminalPresenter::AppendNotice() {
  if (notice_.empty() || notice_shown_) return;
  description_.AppendPosition(1, kScreenRows, out_);
  description_.AppendReset(out_);
  out_ += notice_;
  shown_attribute_ = TerminalDescription::kDefaultAttribute;
  notice_shown_ = true;
  shown_cursor_column_ = -1;
}

void TerminalPresenter::AppendCursor() {
  const int cursor_visible = display_.CursorVisible() ? 1 : 0;
  if (cursor_visible != shown_cursor_visible_) {
    description_.AppendCursorVisible(cursor_visible != 0, out_);
    shown_cursor_visible_ = cursor_visible;
  }
  if (display_.cursor_column() != shown_cursor_column_ || display_.cursor_row() != shown_cursor_row_) {
    description_.AppendPosition(display_.cursor_column(), display_.cursor_row(), out_);
    shown_cursor_column_ = display_.cursor_column();
    shown_cursor_row_ = display_.cursor_row();
  }
}

bool TerminalPresenter::ShowNotice(std::string_view line) {
  if (!active_ || yielded_) return false;
  // In the terminal's own colours, cut to the row, with nothing in it a
  // terminal would act on.
  notice_.clear();
  for (const char c : line.substr(0, kScreenColumns - 1)) {
    const auto byte = static_cast<unsigned char>(c);
    notice_ += byte < 32 || byte == 127 ? '?' : c;
  }
  notice_shown_ = false;
  Refresh();
  return true;
}

void TerminalPresenter::EndNotice() {
  if (notice_.empty()) return;
  notice_.clear();
  notice_shown_ = false;
  // The row is drawn again as the display has it.
  for (int column = 1; column <= kScreenColumns; ++column)
    cell_shown_[static_cast<std::size_t>(DisplayMemory::CellOffset(column, kScreenRows) / 2)] = false;
  Refresh();
}

void TerminalPresenter::AfterStop() {
  if (!active_ || yielded_) return;
  // Where a completed run leaves it.
  out_.clear();
  description_.AppendPosition(1, kRowAfterTheRun, out_);
  Send();
}

void TerminalPresenter::LeaveTerminal() {
  if (!active_) return;
  EndNotice();
  Refresh();
  // The terminal's own cursor shape comes back too.
  out_ = description_.Release();
  Send();
}

}  // namespace zelpor
