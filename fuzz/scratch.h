// A scratch directory for a fuzz target, made once per process and emptied
// before every input.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelpor::fuzz {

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

// Fails the input loudly: libFuzzer keeps it as a crash.
#define ZELPOR_FUZZ_CHECK(condition) \
  do {                               \
    if (!(condition)) {              \
      __builtin_trap();              \
    }                                \
  } while (false)

}  // namespace zelpor::fuzz
