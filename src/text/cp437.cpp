#include "text/cp437.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelpor {
namespace {

// The Unicode character a PC shows for each code page 437 byte, the control
// codes 1 to 31 and 127 included. Byte 0 shows as a blank.
constexpr char32_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes 0 to 31, then 128 to 255; 127 is a house.
constexpr char kAsciiLow[33] = " oo******oooodd*><|!PS_|^v><L-^v";
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--?" "?!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++##||#"
    "aBGpSsutFTOd8fen=+><()/~o..vn2* ";

// The line-drawing letters: corners, tees and lines for the single and the
// double frames alike, the checker board for the shades, the solid block for
// the full and half blocks across, a line for the half blocks down.
constexpr char kLineDrawing[48] = {
    'a', 'a', 'a', 'x', 'u', 'u', 'u', 'k', 'k', 'u', 'x', 'k', 'j', 'j', 'j', 'k',  // 176-191
    'm', 'v', 'w', 't', 'q', 'n', 't', 't', 'm', 'l', 'v', 'w', 't', 'q', 'n', 'v',  // 192-207
    'v', 'w', 'w', 'm', 'm', 'l', 'l', 'n', 'n', 'j', 'l', '0', '0', 'x', 'x', '0',  // 208-223
};

}  // namespace

char Cp437LineDrawing(std::uint8_t c) {
  if (c >= 176 && c <= 223) return kLineDrawing[c - 176];
  switch (c) {
    case 4: return '`';    // diamond
    case 7: return '~';    // bullet
    case 16: case 26: return '+';  // arrows right
    case 17: case 27: return ',';  // left
    case 24: case 30: return '-';  // up
    case 25: case 31: return '.';  // down
    case 156: return '}';  // pound
    case 227: return '{';  // pi
    case 241: return 'g';  // plus or minus
    case 242: return 'z';  // greater or equal
    case 243: return 'y';  // less or equal
    case 248: return 'f';  // degree
    case 249: case 250: return '~';
    case 254: return '`';  // the panel's marker
    default: return 0;
  }
}

char Cp437Ascii(std::uint8_t c) {
  if (c < 32) return kAsciiLow[c];
  if (c < 127) return static_cast<char>(c);
  if (c == 127) return '^';
  return kAsciiHigh[c - 128];
}

char32_t Cp437Glyph(std::uint8_t c) { return kGlyphs[c]; }

int AppendCp437AsUtf8(std::uint8_t c, char* out) {
  const char32_t u = kGlyphs[c];
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

namespace {

// Whether a byte is shown as it is: not a control (a C1 control too, to a
// terminal that is not UTF-8, where 155 is its CSI), and in UTF-8 no byte
// of 128 or more, which is shown as its glyph.
bool ShownAsItIs(std::uint8_t byte, bool utf8) {
  if (byte < 32) return byte == '\t' || byte == '\r' || byte == '\n';
  if (byte < 127) return true;
  return !utf8 && byte >= 160;
}

// How many bytes from the start are shown as they are, sixteen looked at a
// time where the processor can.
std::size_t PlainRun(const std::uint8_t* bytes, std::size_t size, bool utf8) {
  std::size_t at = 0;
#ifdef __SSE2__
  // Printable ASCII, signed: 32 to 126 lie above 31 and below 127.
  const __m128i below = _mm_set1_epi8(31);
  const __m128i above = _mm_set1_epi8(127);
  for (; at + 16 <= size; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
    if (_mm_movemask_epi8(printable) != 0xFFFF) break;
  }
#endif
  while (at < size && ShownAsItIs(bytes[at], utf8)) ++at;
  return at;
}

}  // namespace

void AppendCp437ForPerson(std::string* out, std::string_view text, bool utf8) {
  // Each byte as it is, or its stand-in, or its glyph of at most three
  // bytes, written in place.
  const std::size_t start = out->size();
  out->resize(start + 3 * text.size());
  char* to = out->data() + start;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t plain = PlainRun(bytes + at, text.size() - at, utf8);
    std::memcpy(to, bytes + at, plain);
    to += plain;
    at += plain;
    if (at == text.size()) break;
    // What is not shown as it is: in UTF-8 the glyph code page 437 gives
    // it, else a control's stand-in.
    const std::uint8_t byte = bytes[at++];
    if (ShownAsItIs(byte, utf8)) {
      *to++ = static_cast<char>(byte);
    } else if (utf8) {
      to += AppendCp437AsUtf8(byte, to);
    } else {
      *to++ = Cp437Ascii(byte);
    }
  }
  out->resize(static_cast<std::size_t>(to - out->data()));
}

std::string Cp437ForPerson(std::string_view text, bool utf8) {
  std::string shown;
  AppendCp437ForPerson(&shown, text, utf8);
  return shown;
}

}  // namespace zelpor
