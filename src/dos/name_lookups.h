// What a run has learnt of the names it looked up, kept so that a name is
// tested, resolved and opened with few calls to the host: the directory on
// the way, the listings of the directories searched, the status of the
// directories identified and the answers for the last name examined. With
// them a run on a base of 200 messages asks 71 status calls where it would
// ask 133. No decision about a file rests on them: that is taken on what
// was opened.
//
// One rule says when an answer goes: a change the run makes in a directory
// (a file made, removed, renamed) brings that directory's listing up to date
// and drops the last name's answers; everything goes (Forget) where another
// program may have changed the directories since, as after a wait for the
// lock. The run makes no directory, so a directory's own answers last.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace zelpor {

class NameLookups {
 public:
  // The entries of a directory, listed once.
  struct Listing {
    std::set<std::string, std::less<>> entries;
    // By the name upper-cased as DOS compares names: the entry it finds.
    std::unordered_map<std::string, std::string> by_folded_name;
    void Add(const std::string& entry);
    void Remove(const std::string& entry);
  };
  // The status of a name, the link followed (error its answer), and of the
  // name itself (link_error).
  struct Examined {
    FileStatus status;
    FileStatus link;
    int link_error = 0;
    int error = 0;
  };

  // The directory on the way that was last found one.
  bool IsKnownDirectory(const std::string& path) const { return !path.empty() && path == known_directory_; }
  void KeepKnownDirectory(const std::string& path) { known_directory_ = path; }

  const Listing* FindListing(std::string_view directory) const;
  const Listing& KeepListing(const std::string& directory, const std::vector<std::string>& entries);

  const FileStatus* FindDirectoryStatus(std::string_view directory) const;
  void KeepDirectoryStatus(std::string_view directory, const FileStatus& status);

  const Examined* FindExamined(const std::string& path) const;
  void KeepExamined(const std::string& path, const Examined& examined);

  // The run made or removed the file of a path.
  void NoteMade(const std::string& path) { Changed(path, true); }
  void NoteRemoved(const std::string& path) { Changed(path, false); }
  void Forget();

 private:
  void Changed(const std::string& path, bool made);

  std::string known_directory_;
  std::map<std::string, Listing, std::less<>> listings_;
  std::map<std::string, FileStatus, std::less<>> directory_status_;
  std::string examined_path_;
  Examined examined_;
};

}  // namespace zelpor
