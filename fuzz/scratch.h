// A scratch directory for a fuzz target, made once per process and emptied
// before every input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bytes/little_endian.h"
#include "testing/host_without_terminal.h"

namespace zelpor::fuzz {

using testing::HostWithoutTerminal;

inline const std::string& ScratchDirectory() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelpor-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return path;
}

inline void EmptyScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDirectory())) std::filesystem::remove_all(entry);
}

inline void WriteScratchFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(ScratchDirectory() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadScratchFile(const std::string& name) {
  std::ifstream in(ScratchDirectory() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a fuzz input front to back; past its end every byte is 0.
struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  unsigned U16() {
    const std::uint8_t bytes[2] = {Byte(), Byte()};  // a braced list is read left to right
    return LoadU16(bytes);
  }
  std::string Bytes(std::size_t n) {
    const std::size_t take = n < size - at ? n : size - at;
    std::string text(reinterpret_cast<const char*>(data + at), take);
    at += take;
    return text;
  }
};

// Fails the input loudly: libFuzzer keeps it as a crash.
#define ZELPOR_FUZZ_CHECK(condition) \
  do {                               \
    if (!(condition)) {              \
      __builtin_trap();              \
    }                                \
  } while (false)

}  // namespace zelpor::fuzz
