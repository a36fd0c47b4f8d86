// A scratch directory for one test, removed afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelpor::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names a directory below this one holds ("" for this one), sorted.
  std::vector<std::string> Names(const std::string& directory = "") const;
  // Every file below this one by its path from here, with its bytes.
  std::map<std::string, std::string> Contents() const;
  void MakeReadOnly(const std::string& name) const;
  void MakeDirectory(const std::string& name) const;
  // The directory and everything below it given to the user (and the group
  // of the same number), for a test that runs the program as that user.
  void GiveTo(int user) const;

 private:
  std::string path_;
};

}  // namespace zelpor::testing
