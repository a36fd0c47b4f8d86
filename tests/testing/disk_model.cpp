/*
 * Copies the scratch directory's files into a map and back, and decides which files a loss
 * touches. DiskModel asks Loses by name about the changes it may drop, and its result has the map
 * form that WriteTree lays out.
 */
#include "testing/disk_model.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelpor::testing {

std::map<std::string, std::string> ReadTree(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& folder : {std::string(), std::string("bbs/")}) {
    DIR* d = ::opendir(dir.PathOf(folder).c_str());
    if (d == nullptr) continue;
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = folder + entry->d_name;
      struct stat st;
      // stat follows links, so a link to a regular file is read as one; directories, the dot
      // entries among them, are dropped here.
      if (::stat(dir.PathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[name] = dir.Read(name);
    }
    ::closedir(d);
  }
  return files;
}

void WriteTree(const TempDir& dir, const std::map<std::string, std::string>& files) {
  // Files absent from the map go first, so that nothing of an earlier layout stays beside the new
  // one.
  for (const auto& [name, bytes] : ReadTree(dir)) {
    if (files.count(name) == 0) ::unlink(dir.PathOf(name).c_str());
  }
  for (const auto& [name, bytes] : files) dir.Write(name, bytes);
}

std::uint64_t InodeOf(const TempDir& dir, const std::string& name) {
  struct stat st;
  return ::stat(dir.PathOf(name).c_str(), &st) == 0 ? st.st_ino : 0;
}

const char* Describe(Loss loss) {
  switch (loss) {
    case Loss::kWrites: return "every unsynced write lost, the names kept";
    case Loss::kNothing: return "nothing lost";
    case Loss::kUndoLog: return "the undo log's unsynced changes lost";
    case Loss::kBase: return "the base's and TRAFFIC.BBS's unsynced changes lost";
    case Loss::kEverything: return "every unsynced change lost";
  }
  return "";
}

namespace {

// Matched by substring, so a name with or without a folder in front answers alike.
bool UndoLogName(const std::string& name) {
  return name.find("ZELPOR.UND") != std::string::npos || name.find("ZELPOR.$$$") != std::string::npos;
}
bool BaseName(const std::string& name) {
  return name.find("MSGTXT.BBS") != std::string::npos || name.find("TRAFFIC.") != std::string::npos;
}
}  // namespace

// kWrites answers true for every name; DiskModel itself spares the name changes.
bool Loses(Loss loss, const std::string& name) {
  return loss == Loss::kEverything || loss == Loss::kWrites || (loss == Loss::kUndoLog && UndoLogName(name)) ||
         (loss == Loss::kBase && BaseName(name));
}

}  // namespace zelpor::testing
