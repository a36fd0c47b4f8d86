// Code page 437 bytes as the glyphs a PC shows for them.
#pragma once

#include <cstdint>

namespace zelpor {

char32_t Cp437Glyph(std::uint8_t c);

// Writes the UTF-8 form of the byte's glyph (1 to 3 bytes) and answers how many.
int AppendCp437AsUtf8(std::uint8_t c, char* out);

}  // namespace zelpor
