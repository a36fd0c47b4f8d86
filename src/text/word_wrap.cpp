/*
 * Breaks each line by itself, cutting pieces that fit off its front until the rest fits; widths
 * count UTF-8 characters, while positions are bytes.
 */
#include "text/word_wrap.h"

namespace zelpor {
namespace {

// A byte that begins a character: not a UTF-8 continuation byte.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

void WrapLine(std::string_view line, std::size_t columns, std::string& out) {
  while (true) {
    // Where the line's columns+1-th character begins, if it has one.
    std::size_t characters = 0;
    std::size_t past = line.size();
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (StartsCharacter(line[at]) && ++characters > columns) {
        past = at;
        break;
      }
    }
    if (past == line.size()) {
      out += line;
      return;
    }
    // The search takes in past itself, so a blank right after a full line is used: "abcd efgh" at
    // 4 gives "abcd" and "efgh". A blank at 0 would only yield an empty line.
    const std::size_t blank = line.rfind(' ', past);
    if (blank != std::string_view::npos && blank > 0) {
      out += line.substr(0, blank);
      out += '\n';
      line.remove_prefix(blank + 1);
    } else {
      out += line.substr(0, past);
      out += '\n';
      line.remove_prefix(past);
    }
  }
}

}  // namespace

std::string WrapAtWords(std::string_view text, int columns) {
  // WrapLine needs at least one column: with 0, past would be 0 and a line starting with a word
  // would never get shorter.
  if (columns < 1) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / static_cast<std::size_t>(columns) + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    WrapLine(text.substr(0, end), static_cast<std::size_t>(columns), out);
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace zelpor
