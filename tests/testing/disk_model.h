// The disk a power cut leaves: every change a run made to it (recorded by
// the fake host) made again up to a point, with the changes not yet synced
// lost as a loss says; and the scratch directory's files read and laid out
// again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor::testing {

// Every file of the scratch directory and of bbs/ in it, by relative name.
std::map<std::string, std::string> ReadTree(const TempDir& dir);
// Lays the files out in the directory, each file that is there already
// written over in place.
void WriteTree(const TempDir& dir, const std::map<std::string, std::string>& files);
std::uint64_t InodeOf(const TempDir& dir, const std::string& name);

// kWrites keeps every name made, renamed or removed, in order, and loses
// every write not synced: a file system that journals its names but not the
// data, where a file renamed before its bytes are synced can take its new
// name empty.
enum class Loss { kNothing, kUndoLog, kBase, kEverything, kWrites };
inline constexpr Loss kLosses[] = {Loss::kNothing, Loss::kUndoLog, Loss::kBase, Loss::kEverything, Loss::kWrites};
const char* Describe(Loss loss);
// Whether the loss takes the unsynced changes of the file of that name.
bool Loses(Loss loss, const std::string& name);

// The disk after the first `cut` changes of a run, with the losses.
class DiskModel {
 public:
  DiskModel(const std::map<std::string, std::string>& files, const std::map<std::string, std::uint64_t>& inodes,
            const std::vector<FakeHost::Change>& changes)
      : changes_(changes) {
    for (const auto& [name, bytes] : files) {
      const int id = NewFile(name);
      names_[name] = id;
      bytes_[id] = bytes;
      current_[inodes.at(name)] = id;
    }
    initial_names_ = names_;
    initial_bytes_ = bytes_;
    initial_current_ = current_;
  }

  std::map<std::string, std::string> After(std::size_t cut, Loss loss) {
    names_ = initial_names_;
    bytes_ = initial_bytes_;
    current_ = initial_current_;
    // A real inode is a new file each time one is made with it.
    std::vector<int> ids(changes_.size(), -1);
    for (std::size_t i = 0; i < cut; ++i) {
      const FakeHost::Change& c = changes_[i];
      if (c.kind == FakeHost::Change::kCreate) current_[c.inode] = NewFile(c.path);
      if (c.inode != 0) ids[i] = current_[c.inode];
    }
    current_ = initial_current_;
    for (std::size_t i = 0; i < cut; ++i) {
      const FakeHost::Change& c = changes_[i];
      const bool names = c.kind == FakeHost::Change::kCreate || c.kind == FakeHost::Change::kRename || c.kind == FakeHost::Change::kRemove;
      const bool data = c.kind == FakeHost::Change::kWrite || c.kind == FakeHost::Change::kTruncate;
      if (names && !Lost(i, cut, loss, ids)) {
        if (c.kind == FakeHost::Change::kCreate) names_[c.path] = ids[i];
        if (c.kind == FakeHost::Change::kRename) {
          names_[c.to] = names_[c.path];
          names_.erase(c.path);
        }
        if (c.kind == FakeHost::Change::kRemove) names_.erase(c.path);
      }
      if (c.kind == FakeHost::Change::kCreate) bytes_[ids[i]].clear();
      if (data && !Lost(i, cut, loss, ids)) {
        std::string& bytes = bytes_[ids[i]];
        if (c.kind == FakeHost::Change::kTruncate) bytes.resize(c.offset);
        if (c.kind == FakeHost::Change::kWrite) {
          if (bytes.size() < c.offset + c.bytes.size()) bytes.resize(c.offset + c.bytes.size(), '\0');
          bytes.replace(c.offset, c.bytes.size(), c.bytes);
        }
      }
    }
    std::map<std::string, std::string> files;
    for (const auto& [name, id] : names_) files[name] = bytes_[id];
    return files;
  }

 private:
  int NewFile(const std::string& name) {
    kinds_.push_back(name);
    return static_cast<int>(kinds_.size()) - 1;
  }

  // Change i is lost when the loss takes its file's changes and nothing
  // synced it before the cut: the file for its bytes, the directory for a name.
  bool Lost(std::size_t i, std::size_t cut, Loss loss, const std::vector<int>& ids) const {
    const FakeHost::Change& c = changes_[i];
    const bool names = c.kind == FakeHost::Change::kCreate || c.kind == FakeHost::Change::kRename || c.kind == FakeHost::Change::kRemove;
    const std::string& name = names ? c.path : kinds_[static_cast<std::size_t>(ids[i])];
    if (!Loses(loss, name) || (names && loss == Loss::kWrites)) return false;
    for (std::size_t j = i + 1; j < cut; ++j) {
      const FakeHost::Change& later = changes_[j];
      if (names && later.kind == FakeHost::Change::kSyncDirectory) return false;
      if (!names && later.kind == FakeHost::Change::kSync && ids[j] == ids[i]) return false;
    }
    return true;
  }

  std::vector<FakeHost::Change> changes_;
  std::vector<std::string> kinds_;  // each file's first name
  std::map<std::string, int> names_, initial_names_;
  std::map<int, std::string> bytes_, initial_bytes_;
  std::map<std::uint64_t, int> current_, initial_current_;
};

}  // namespace zelpor::testing
