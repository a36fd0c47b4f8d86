// The 80x25 text display as the PC keeps it: cells row after row, 80 cells of
// two bytes to a row, the character byte first and its attribute byte second.
// It is the one truth of what the screen shows; the terminal presenter only
// copies it out. The cursor's position and shape live here too.
#pragma once

#include <array>
#include <cstdint>

namespace zelpor {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// Where the cursor is left when the run ends, completed or stopped: column 1
// of the row under the panel, so that the shell's prompt follows it.
inline constexpr int kRowAfterTheRun = 24;
inline constexpr int kDisplayBytes = kScreenColumns * kScreenRows * 2;

// Sees every byte stored into display memory, in order.
class DisplayObserver {
 public:
  virtual ~DisplayObserver() = default;
  virtual void OnStore(int offset, std::uint8_t value) = 0;
};

class DisplayMemory {
 public:
  // Cell (column, row), both from 1, begins at this byte.
  static constexpr int CellOffset(int column, int row) { return (row - 1) * kScreenColumns * 2 + (column - 1) * 2; }

  // A store past the last cell lands in memory no one shows and is dropped.
  void Store(int offset, std::uint8_t value) {
    if (offset < 0 || offset >= kDisplayBytes) return;
    bytes_[static_cast<std::size_t>(offset)] = value;
    if (observer_ != nullptr) observer_->OnStore(offset, value);
  }
  // Cells from offset on, each a character of chars and the attribute, as
  // that many Store calls of a character and then its attribute; true when
  // a byte shown changed.
  bool StoreCells(int offset, const std::uint8_t* chars, int count, std::uint8_t attribute) {
    bool changed = false;
    if (observer_ != nullptr || offset < 0 || offset + 2 * count > kDisplayBytes) {
      const auto store = [&](int at, std::uint8_t value) {
        changed = changed || (at >= 0 && at < kDisplayBytes && At(at) != value);
        Store(at, value);
      };
      for (int i = 0; i < count; ++i, offset += 2) {
        store(offset, chars[i]);
        store(offset + 1, attribute);
      }
      return changed;
    }
    std::uint8_t* cell = bytes_.data() + offset;
    for (int i = 0; i < count; ++i, cell += 2) {
      changed = changed || cell[0] != chars[i] || cell[1] != attribute;
      cell[0] = chars[i];
      cell[1] = attribute;
    }
    return changed;
  }
  std::uint8_t At(int offset) const { return bytes_[static_cast<std::size_t>(offset)]; }
  // The cells of a row (from 1), two bytes each.
  const std::uint8_t* Row(int row) const { return bytes_.data() + CellOffset(1, row); }
  std::uint8_t Character(int column, int row) const { return At(CellOffset(column, row)); }
  std::uint8_t Attribute(int column, int row) const { return At(CellOffset(column, row) + 1); }

  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  void SetCursorPosition(int column, int row) {
    cursor_column_ = column;
    cursor_row_ = row;
  }
  int cursor_start_line() const { return cursor_start_; }
  int cursor_end_line() const { return cursor_end_; }
  void SetCursorShape(int start_line, int end_line) {
    cursor_start_ = start_line;
    cursor_end_ = end_line;
  }
  // A start line past the end line, or with bit 5 set, hides the cursor.
  bool CursorVisible() const { return (cursor_start_ & 0x20) == 0 && cursor_start_ <= cursor_end_; }

  void SetObserver(DisplayObserver* observer) { observer_ = observer; }

 private:
  std::array<std::uint8_t, kDisplayBytes> bytes_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  int cursor_start_ = 6;
  int cursor_end_ = 7;
  DisplayObserver* observer_ = nullptr;
};

}  // namespace zelpor
