// Fixed-width integers in the message base files, least significant byte first.
#pragma once

#include <cstdint>

namespace zelpor {

// Put together byte by byte, so the result depends neither on the machine's byte order nor on p
// being aligned. The caller must provide two readable bytes.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The same 16 bits taken as two's complement: FF FF gives -1.
inline std::int16_t LoadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
inline void StoreU16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint32_t LoadU32(const std::uint8_t* p) {
  // The upper half is widened before the shift, which would otherwise be done in a signed int and
  // could reach its sign bit.
  return static_cast<std::uint32_t>(LoadU16(p)) | (static_cast<std::uint32_t>(LoadU16(p + 2)) << 16);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t value) {
  StoreU16(p, static_cast<std::uint16_t>(value & 0xFFFF));
  StoreU16(p + 2, static_cast<std::uint16_t>(value >> 16));
}
inline std::uint64_t LoadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(LoadU32(p)) | (static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}
inline void StoreU64(std::uint8_t* p, std::uint64_t value) {
  StoreU32(p, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  StoreU32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace zelpor
