/*
 * Keeps what a run has learnt of directories and names, so that callers can ask here before they
 * ask the host. Each kind of answer has a Find that gives nullptr when nothing is kept and a Keep
 * that stores it. Changed passes the run's own changes on to a kept listing, and Forget drops
 * everything at once.
 */
#include "dos/name_lookups.h"

#include <algorithm>

#include "host/host_path.h"
#include "text/bounded_string.h"

namespace zelpor {
namespace {

// The byte goes through uint8_t so that characters above 127 do not reach UpperChar as negative
// values.
std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(UpperChar(static_cast<std::uint8_t>(c)));
  return folded;
}

}  // namespace

void NameLookups::Listing::Add(const std::string& entry) {
  if (!entries.insert(entry).second) return;
  // Of the names that differ only in case, the first in byte order is found.
  auto [at, added] = by_folded_name.emplace(FoldName(entry), entry);
  // With "a.bbs" held, adding "A.BBS" replaces it, because 'A' sorts before 'a'; in the other
  // order nothing changes.
  if (!added && entry < at->second) at->second = entry;
}

void NameLookups::Listing::Remove(const std::string& entry) {
  if (entries.erase(entry) == 0) return;
  const std::string folded = FoldName(entry);
  const auto at = by_folded_name.find(folded);
  // When the index points to another spelling it stays: with "A.BBS" and "a.bbs" present, removing
  // "a.bbs" leaves "A.BBS" as the one found.
  if (at == by_folded_name.end() || at->second != entry) return;
  by_folded_name.erase(at);
  // Another name of the same letters takes its place.
  for (const std::string& other : entries) {
    if (FoldName(other) == folded) {
      Add(other);
      break;
    }
  }
}

const NameLookups::Listing* NameLookups::FindListing(std::string_view directory) const {
  const auto kept = listings_.find(directory);
  // A listing without entries is still an answer, distinct from nullptr; the pointer holds until
  // Forget.
  return kept != listings_.end() ? &kept->second : nullptr;
}

const NameLookups::Listing& NameLookups::KeepListing(const std::string& directory,
                                                     const std::vector<std::string>& entries) {
  // Entries are added to a listing already kept for this directory, they do not replace it.
  Listing& made = listings_[directory];
  for (const std::string& entry : entries) made.Add(entry);
  return made;
}

const FileStatus* NameLookups::FindDirectoryStatus(std::string_view directory) const {
  const auto kept = directory_status_.find(directory);
  return kept != directory_status_.end() ? &kept->second : nullptr;
}

void NameLookups::KeepDirectoryStatus(std::string_view directory, const FileStatus& status) {
  directory_status_.insert_or_assign(std::string(directory), status);
}

const NameLookups::Examined* NameLookups::FindExamined(const std::string& path) const {
  // An empty examined_path_ marks that nothing is kept, so an empty path must not match it.
  return !examined_path_.empty() && examined_path_ == path ? &examined_ : nullptr;
}

void NameLookups::KeepExamined(const std::string& path, const Examined& examined) {
  examined_path_ = path;
  examined_ = examined;
}

void NameLookups::Changed(const std::string& path, bool made) {
  examined_path_.clear();
  // The path counts only up to a NUL byte; without one, find gives npos and min picks the whole
  // length.
  const std::string_view cut(path.data(), std::min(path.size(), path.find('\0')));
  const auto [directory, name] = SplitPathView(cut);
  const auto kept = listings_.find(directory);
  // A directory that was not listed gets no listing here, since one holding this single name would
  // pass for complete.
  if (kept == listings_.end()) return;
  if (made) {
    kept->second.Add(std::string(name));
  } else {
    kept->second.Remove(std::string(name));
  }
}

void NameLookups::Forget() {
  known_directory_.clear();
  listings_.clear();
  directory_status_.clear();
  examined_path_.clear();
}

}  // namespace zelpor
