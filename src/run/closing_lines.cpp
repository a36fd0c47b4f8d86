#include "run/closing_lines.h"

#include "text/cp437.h"

namespace zelpor {

std::vector<std::string> ClosingLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines(1);
  char before = '\0';
  for (char c : text) {
    // A CR ends a line, with an LF after it; so does an LF alone, as a
    // reader on Linux sees it.
    const bool ends = c == '\r' || (c == '\n' && before != '\r');
    before = c;
    if (ends) {
      lines.emplace_back();
    } else if (c != '\n') {
      lines.back() += c;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

std::string BeforeAndAfter(const std::string& old_text, const std::string& new_text, bool utf8) {
  std::string shown = "  before:\n";
  for (const std::string& line : ClosingLines(old_text, 4)) shown += "    | " + Cp437ForPerson(line, utf8) + "\n";
  shown += "  after:\n";
  for (const std::string& line : ClosingLines(new_text, 4)) shown += "    | " + Cp437ForPerson(line, utf8) + "\n";
  return shown;
}

}  // namespace zelpor
