// Fixed-width integers in the message base files, least significant byte first.
#pragma once

#include <cstdint>

namespace zelpor {

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 0x34,
// 0x12 gives 0x1234.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The same bits read as two's complement: 0x8000 becomes -32768.
inline std::int16_t LoadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
inline void StoreU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace zelpor
