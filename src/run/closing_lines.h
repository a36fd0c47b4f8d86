// How a message's end reads, before and after a rewrite: its last lines, in
// the locale's characters. The preview and zelpor-sample show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelpor {

// The last count lines of a message text; a line ends at a CR (an LF after it
// belongs to the line end) or at an LF alone, and a last empty line is not
// counted. The lines keep their code page 437 bytes.
std::vector<std::string> ClosingLines(const std::string& text, std::size_t count);
// The same lines as views into text.
std::vector<std::string_view> ClosingLineViews(std::string_view text, std::size_t count);

// Each of the last count lines appended to *out as "    | line\n", in the
// locale's characters.
void AppendClosingLines(std::string* out, std::string_view text, std::size_t count, bool utf8);

// "  before:\n    | ...\n  after:\n    | ...\n" for a message's old and new
// text, in UTF-8 or as the bytes are (see Cp437ForPerson).
std::string BeforeAndAfter(const std::string& old_text, const std::string& new_text, bool utf8);
void AppendBeforeAndAfter(std::string* out, std::string_view old_text, std::string_view new_text, bool utf8);

}  // namespace zelpor
