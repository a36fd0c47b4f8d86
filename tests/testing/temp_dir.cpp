/*
 * Makes a uniquely named directory, resolves the names tests pass against it, and deletes the tree
 * on destruction. Setup that fails in the constructor or GiveTo throws, while cleanup ignores its
 * errors. Nothing is cached: Read, Names and Contents go to the disk at each call, so they see
 * what a child process left there.
 */
#include "testing/temp_dir.h"

#include "sample/base_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelpor::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zelpor-test-XXXXXX";
  // mkdtemp replaces the six X's inside pattern itself, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions off the directory; without them remove_all could not list or
  // delete its entries.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const { sample::WriteFile(PathOf(name), bytes); }

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  // A file that cannot be opened reads as "", just like an empty one; Exists tells them apart.
  if (!in) return std::string();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

std::vector<std::string> TempDir::Names(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? path_ : PathOf(directory)))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so sorting keeps comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> TempDir::Contents() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    // Directories are skipped, so an empty one leaves no trace in the map.
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), path_).string();
    files[name] = Read(name);
  }
  return files;
}

void TempDir::MakeReadOnly(const std::string& name) const { ::chmod(PathOf(name).c_str(), 0444); }

void TempDir::MakeDirectory(const std::string& name) const { std::filesystem::create_directories(PathOf(name)); }

void TempDir::GiveTo(int user) const {
  const auto id = static_cast<uid_t>(user);
  // A test that runs as that user tests nothing without it.
  if (::lchown(path_.c_str(), id, id) != 0) throw std::runtime_error("lchown failed: " + path_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    // lchown changes a symbolic link itself, not its target.
    if (::lchown(entry.path().c_str(), id, id) != 0) throw std::runtime_error("lchown failed: " + entry.path().string());
  }
}

}  // namespace zelpor::testing
