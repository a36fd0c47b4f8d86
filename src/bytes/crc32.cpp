#include "bytes/crc32.h"

#include <array>

// The C library says what the processor can do (glibc 2.33 and later), from
// what it asked at start: asking the processor again (CPUID, as the
// compiler's own check does a dozen times at start-up) costs a virtual
// machine more than a small night's folding saves.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
// The header is C's: clang's C++ does not know C's _Bool, as g++'s does.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define ZELPOR_CRC32_FOLDING 1
#endif

namespace zelpor {
namespace {

// Eight tables: table 0 is the byte-at-a-time table, table k the CRC of a
// byte followed by k zero bytes, so that eight bytes are taken per step.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t n = 0; n < 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

// The CRC's register (the CRC inverted) carried over the bytes.
std::uint32_t ByTables(std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
  while (size >= 8) {
    const std::uint32_t low = crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef ZELPOR_CRC32_FOLDING

__attribute__((target("pclmul"))) inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a's lower half times the lower constant, plus its upper half times the
// upper one.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i a, __m128i by) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, by, 0x00), _mm_clmulepi64_si128(a, by, 0x11));
}

// The register carried over a multiple of 16 bytes, at least 64, by folding
// with carry-less multiplication: four 128-bit lanes are each multiplied
// forward by x^512 and the next 64 bytes added in, then folded into one
// lane, which is reduced to 32 bits (Barrett). The constants are powers of x
// modulo the polynomial, bit-reflected as the CRC is, and the polynomial's
// reciprocal.
__attribute__((target("pclmul"))) std::uint32_t ByFolding(std::uint32_t crc, const std::uint8_t* p,
                                                          std::size_t size) {
  const __m128i by_512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i by_128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i by_64 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i polynomial = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low_words = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i lane[4] = {_mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc))), Load(p + 16), Load(p + 32),
                     Load(p + 48)};
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    for (int i = 0; i < 4; ++i) lane[i] = _mm_xor_si128(Fold(lane[i], by_512), Load(p + 16 * i));
  }
  __m128i x = lane[0];
  for (int i = 1; i < 4; ++i) x = _mm_xor_si128(Fold(x, by_128), lane[i]);
  for (; size >= 16; p += 16, size -= 16) x = _mm_xor_si128(Fold(x, by_128), Load(p));

  // 128 bits to 64, then to 32.
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, by_128, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low_words), by_64, 0x00));
  __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low_words), polynomial, 0x10), low_words);
  x = _mm_xor_si128(x, _mm_clmulepi64_si128(quotient, polynomial, 0x00));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

bool CanFold() {
  static const bool can = CPU_FEATURE_ACTIVE(PCLMULQDQ);
  return can;
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  crc = ~crc;
#ifdef ZELPOR_CRC32_FOLDING
  if (size >= 64 && CanFold()) {
    const std::size_t folded = size & ~std::size_t{15};
    crc = ByFolding(crc, p, folded);
    p += folded;
    size -= folded;
  }
#endif
  return ~ByTables(crc, p, size);
}

std::uint32_t Crc32ByTables(std::uint32_t crc, const void* bytes, std::size_t size) {
  return ~ByTables(~crc, static_cast<const std::uint8_t*>(bytes), size);
}

}  // namespace zelpor
