// A host path cut at its last slash: the directory that holds the entry, as
// the directory is named to the host, and the entry's own name.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace zelpor {

// As views into path.
inline std::pair<std::string_view, std::string_view> SplitPathView(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {".", path};
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

inline std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto [directory, name] = SplitPathView(path);
  return {std::string(directory), std::string(name)};
}

inline std::string DirectoryOfPath(const std::string& path) { return SplitPath(path).first; }

// A name in a directory: "bbs" and "MSGTXT.BBS" make "bbs/MSGTXT.BBS".
inline std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace zelpor
