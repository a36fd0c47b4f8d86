// CRC-32 as zip and PNG compute it (the reflected polynomial 0xEDB88320):
// the check value of "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelpor {

// Continues a CRC over more bytes; start from 0.
// Where the processor multiplies without carries (x86-64 with PCLMULQDQ),
// runs of 64 bytes and more are folded 64 at a time, four times faster.
std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t size);

// The same CRC by tables alone, as a processor without that multiply gets it.
std::uint32_t Crc32ByTables(std::uint32_t crc, const void* bytes, std::size_t size);

}  // namespace zelpor
