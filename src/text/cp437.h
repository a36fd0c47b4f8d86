// Code page 437 bytes as the glyphs a PC shows for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelpor {

char32_t Cp437Glyph(std::uint8_t c);

// Writes the UTF-8 form of the byte's glyph (1 to 3 bytes) and answers how many.
int AppendCp437AsUtf8(std::uint8_t c, char* out);

// The VT100 line-drawing character ('q', a horizontal line) that stands for
// the byte's glyph on a terminal without UTF-8, or 0 when none comes close.
char Cp437LineDrawing(std::uint8_t c);

// The ASCII character that stands for the byte's glyph where neither UTF-8
// nor line drawing can be had: a letter without its accent, '+' for a
// corner, '#' for a block.
char Cp437Ascii(std::uint8_t c);

// Code page 437 text as a person reads it: in UTF-8 when the locale's
// character set is, its bytes as they are otherwise. Either way a control
// character (but a tab, a CR and a line feed) is its glyph, or its ASCII
// stand-in, never a code a terminal would act on: without UTF-8, bytes 128
// to 159 (C1 controls to such a terminal) get their stand-ins too.
std::string Cp437ForPerson(std::string_view text, bool utf8);
// The same, appended to *out.
void AppendCp437ForPerson(std::string* out, std::string_view text, bool utf8);

}  // namespace zelpor
