#include "run/closing_lines.h"

#include <cstdint>

#include "screen/cp437.h"

namespace zelpor {

std::vector<std::string> ClosingLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') {
      lines.emplace_back();
    } else if (c != '\n') {
      char glyph[4];
      lines.back().append(glyph, static_cast<std::size_t>(AppendCp437AsUtf8(static_cast<std::uint8_t>(c), glyph)));
    }
  }
  if (lines.back().empty()) lines.pop_back();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

std::string BeforeAndAfter(const std::string& old_text, const std::string& new_text) {
  std::string shown = "  before:\n";
  for (const std::string& line : ClosingLines(old_text, 4)) shown += "    | " + line + "\n";
  shown += "  after:\n";
  for (const std::string& line : ClosingLines(new_text, 4)) shown += "    | " + line + "\n";
  return shown;
}

}  // namespace zelpor
