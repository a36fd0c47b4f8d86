#include "text/cp437.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

// The glyphs of bytes 128 to 255 as the code page's published table gives them.
constexpr char32_t kReference[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

TEST(Cp437Test, TheGlyphsAreThoseOfTheCodePage) {
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c)), static_cast<char32_t>(c)) << c;
  for (int c = 0x80; c < 0x100; ++c) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c)), kReference[c - 0x80]) << "byte " << c;
  }
  EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302') << "DEL is the house";
}

// Text for a person never holds a code a terminal would act on.
TEST(Cp437Test, APersonIsShownNoControlCode) {
  const struct {
    const char* what;
    const char* text;
    bool utf8;
    const char* shown;
  } cases[] = {
      {"DEL in UTF-8", "a\x7f" "b", true, "a\u2302b"},
      {"DEL without UTF-8", "a\x7f" "b", false, "a^b"},
      {"ESC in UTF-8", "\x1b[2J", true, "\u2190[2J"},
      {"ESC without UTF-8", "\x1b[2J", false, "<[2J"},
      {"CSI (155) without UTF-8", "\x9b" "2J", false, "c2J"},
      {"CSI (155) in UTF-8", "\x9b" "2J", true, "\u00a2" "2J"},
      {"160 and up without UTF-8 as they are", "\xa0\xe1", false, "\xa0\xe1"},
      // The edges of the C1 controls: 127 and 128 to 159 get stand-ins, 160 not.
      {"126 to 128 and 159 to 160 without UTF-8", "~\x7f\x80\x9f\xa0", false, "~^Cf\xa0"},
      {"a tab, a CR and a line feed as they are", "a\tb\rc\n", false, "a\tb\rc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cp437ForPerson(c.text, c.utf8), c.shown);
  }
}

// Long texts are looked at sixteen bytes at a time: a byte that needs its
// stand-in or its glyph is found at every place of the window, and whatever
// lies around it is passed as it is.
TEST(Cp437Test, ABytesPlaceInALongTextDoesNotChangeHowItIsShown) {
  for (const bool utf8 : {false, true}) {
    for (const std::uint8_t special : {std::uint8_t{0x1b}, std::uint8_t{0x7f}, std::uint8_t{0x9b}, std::uint8_t{0xe1},
                                       std::uint8_t{'\t'}}) {
      for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 'x');
        text[at] = static_cast<char>(special);
        // As each byte alone is shown.
        std::string expected;
        for (const char c : text) expected += Cp437ForPerson(std::string_view(&c, 1), utf8);
        EXPECT_EQ(Cp437ForPerson(text, utf8), expected) << "byte " << int{special} << " at " << at << ", utf8 " << utf8;
      }
    }
  }
}

}  // namespace
}  // namespace zelpor
