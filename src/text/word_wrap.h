// Text for a terminal's width: a line longer than the terminal is broken at
// the last blank that lets it fit, so that no word is cut where the terminal
// would wrap it.
#pragma once

#include <string>
#include <string_view>

namespace zelpor {

// Each line of text (UTF-8, lines ending in "\n") of more than columns
// characters is broken at a blank, which becomes the line's end; a word
// longer than a line is broken where the line is full.
std::string WrapAtWords(std::string_view text, int columns);

}  // namespace zelpor
