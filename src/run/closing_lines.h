// How a message's end reads, before and after a rewrite: its last lines, as a
// PC shows code page 437, in UTF-8. The preview and zelpor-sample show them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelpor {

// The last count lines of a message text; a line ends at a CR (an LF after it
// belongs to the line end) or at an LF alone, and a last empty line is not
// counted.
std::vector<std::string> ClosingLines(const std::string& text, std::size_t count);

// "  before:\n    | ...\n  after:\n    | ...\n" for a message's old and new text.
std::string BeforeAndAfter(const std::string& old_text, const std::string& new_text);

}  // namespace zelpor
