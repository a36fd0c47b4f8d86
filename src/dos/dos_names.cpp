#include "dos/dos_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "dos/dos_error.h"
#include "host/host_path.h"
#include "host/link_rule.h"

namespace zelpor {
namespace {

std::uint8_t Fold(std::uint8_t c) { return UpperChar(c); }

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(Fold(static_cast<std::uint8_t>(c)));
  return folded;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // The usual two-index match: on a mismatch after a *, the * takes one more
  // character of the name and the match goes on from there. No character of
  // the name is looked at more than once per * of the pattern.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                Fold(static_cast<std::uint8_t>(pattern[p])) == Fold(static_cast<std::uint8_t>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// The answers of a status call or a listing that mean "no such entry"; any
// other failure is a failure of the disk and stops the run.
bool Absent(int errno_value) { return errno_value == ENOENT || errno_value == ENOTDIR; }

int LookupFailure(int errno_value) { return dos_error::FromErrno(errno_value, dos_error::Direction::kOther); }

// The name's components, as views into it: a slash and a backslash each
// separate two.
std::vector<std::string_view> Components(std::string_view name, bool* absolute) {
  std::vector<std::string_view> parts;
  *absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::size_t begin = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '/' && name[at] != '\\') continue;
    parts.push_back(name.substr(begin, at - begin));
    begin = at + 1;
  }
  parts.push_back(name.substr(begin));
  if (*absolute) parts.erase(parts.begin());
  return parts;
}

}  // namespace

int DosNames::Resolve(Text name, std::string* path) {
  int failure = 0;
  const int error = ResolveWithFailure(name, path, &failure);
  return failure != 0 ? failure : error;
}

int DosNames::ResolveWithFailure(Text name, std::string* path, int* failure) {
  bool absolute = false;
  const std::string given = FileName(name).ToString();
  const std::vector<std::string_view> parts = Components(given, &absolute);
  std::string current = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string part(parts[i]);
    if (part.empty()) continue;
    const std::string exact = JoinPath(current, part);
    // A directory on the way is looked at once a run: the run makes none.
    if (!last && lookups_.IsKnownDirectory(exact)) {
      current = exact;
      continue;
    }
    FileStatus status;
    const int status_error = StatusOf(exact, &status);
    if (status_error == 0) {
      if (!last && !status.is_directory) return dos_error::kPathNotFound;
      if (!last) lookups_.KeepKnownDirectory(exact);
      current = exact;
      continue;
    }
    if (!Absent(status_error)) return *failure = LookupFailure(status_error);
    std::string found;
    const Listing* listing = nullptr;
    const int list_error = part == "." || part == ".." ? ENOENT : List(current.empty() ? "." : current, &listing);
    if (list_error != 0 && !Absent(list_error)) return *failure = LookupFailure(list_error);
    if (list_error == 0) {
      const auto match = listing->by_folded_name.find(FoldName(part));
      if (match != listing->by_folded_name.end()) found = match->second;
    }
    if (found.empty()) {
      if (!last) return dos_error::kPathNotFound;
      current = exact;
      continue;
    }
    current = JoinPath(current, found);
    if (last) continue;
    const int found_error = StatusOf(current, &status);
    if (found_error != 0 && !Absent(found_error)) return *failure = LookupFailure(found_error);
    if (found_error != 0 || !status.is_directory) return dos_error::kPathNotFound;
  }
  *path = current.empty() ? "." : current;
  return 0;
}

int DosNames::Examine(const std::string& path, FileStatus* status, FileStatus* link, int* link_error) {
  if (const NameLookups::Examined* kept = lookups_.FindExamined(path); kept != nullptr) {
    *status = kept->status;
    *link = kept->link;
    *link_error = kept->link_error;
    return kept->error;
  }
  // A name the listing kept of its directory does not hold is not there:
  // no call needs to ask.
  // (A name is cut at a NUL byte, as the system cuts it.)
  const std::string_view cut(path.data(), std::min(path.size(), path.find('\0')));
  const auto [directory, name] = SplitPathView(cut);
  const Listing* listed = lookups_.FindListing(directory);
  if (listed != nullptr && !name.empty() && name != "." && name != ".." && listed->entries.count(name) == 0) {
    *link_error = ENOENT;
    return ENOENT;
  }
  // The name itself first: for a name that is no symbolic link (nearly
  // every one) that is also the status of the file, and one call does.
  *link_error = host_.LinkStatus(path, link);
  int error = *link_error;
  if (error == 0 && !link->is_symbolic_link) {
    *status = *link;
  } else if (error == 0 || Absent(error)) {
    error = error == 0 ? host_.Status(path, status) : error;
  }
  lookups_.KeepExamined(path, {*status, *link, *link_error, error});
  return error;
}

int DosNames::StatusOf(const std::string& path, FileStatus* status) {
  FileStatus link;
  int link_error = 0;
  return Examine(path, status, &link, &link_error);
}

int DosNames::List(const std::string& directory, const Listing** listing) {
  if (const Listing* kept = lookups_.FindListing(directory); kept != nullptr) {
    *listing = kept;
    return 0;
  }
  std::vector<std::string> entries;
  const int error = host_.ListDirectory(directory, &entries);
  if (error != 0) return error;
  *listing = &lookups_.KeepListing(directory, entries);
  return 0;
}

bool DosNames::ExistsWithFailure(Text name, int* failure) {
  *failure = 0;
  const std::string text = FileName(name).ToString();
  const std::size_t cut = text.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.find_first_of("?*") == std::string::npos) {
    if (text.empty()) return false;
    std::string path;
    if (ResolveWithFailure(Text(text), &path, failure) != 0) return false;
    FileStatus status;
    const int status_error = StatusOf(path, &status);
    if (status_error != 0 && !Absent(status_error)) *failure = LookupFailure(status_error);
    return status_error == 0;
  }
  std::string directory = ".";
  if (cut != std::string::npos) {
    const std::string head = text.substr(0, cut + 1);
    if (ResolveWithFailure(Text(head), &directory, failure) != 0) return false;
  }
  const Listing* listing = nullptr;
  if (const int list_error = List(directory, &listing); list_error != 0) {
    if (!Absent(list_error)) *failure = LookupFailure(list_error);
    return false;
  }
  return std::any_of(listing->entries.begin(), listing->entries.end(),
                     [&](const std::string& entry) { return WildcardMatch(last, entry); });
}

int DosNames::FollowLink(std::string* target, Host::OpenMode mode, bool own_links_only, const char** why) {
  // The name is a symbolic link: it is decided on the link itself, as
  // opened, and its target is opened the same way. A file written through a
  // link that someone other than root or this user made could be any file
  // this user may write: that link is not followed, as the kernel does not
  // in a sticky directory.
  int link_handle = -1;
  int error = host_.OpenLink(*target, &link_handle);
  // Gone in between: opened again as what is there now.
  if (Absent(error)) return kOpenAgain;
  if (error != 0) return LookupFailure(error);
  FileStatus link;
  std::string to;
  error = host_.StatusOfHandle(link_handle, &link);
  if (error == 0 && link.is_symbolic_link) error = host_.ReadLink(link_handle, &to);
  host_.Close(link_handle);
  if (error != 0) return LookupFailure(error);
  // A file that is there where a new one was to be made is refused; a name
  // that is no link any more is opened again as what it is now.
  if (!link.is_symbolic_link) return mode == Host::OpenMode::kCreateNew ? dos_error::kFileExists : kOpenAgain;
  if (const char* refusal = RefusalOfLink(link, host_.EffectiveUser(), mode, own_links_only); refusal != nullptr) {
    *why = refusal;
    return dos_error::kAccessDenied;
  }
  const std::size_t slash = target->find_last_of('/');
  *target = !to.empty() && to[0] == '/' ? to : slash == std::string::npos ? to : target->substr(0, slash + 1) + to;
  return kOpenAgain;
}

int DosNames::FollowLinksToWrite(std::string* path, const char** why) {
  for (int links = 0; links < kMaxLinks; ++links) {
    const std::string before = *path;
    const int followed = FollowLink(path, Host::OpenMode::kReadWrite, true, why);
    if (followed != kOpenAgain) return followed;
    // No link there (or none any more).
    if (*path == before) return 0;
  }
  return dos_error::FromErrno(ELOOP, dos_error::Direction::kOpen);
}

int DosNames::OpenFollowingLinks(std::string* target, Host::OpenMode mode, bool own_links_only, int* handle,
                                 FileStatus* status, const char** why) {
  const bool writes = mode != Host::OpenMode::kRead;
  for (int links = 0;; ++links) {
    int error = host_.Open(*target, mode, handle, status);
    // A file to be made new meets a link as a name that is there.
    const bool link_met = error == ELOOP || (error == EEXIST && mode == Host::OpenMode::kCreateNew);
    if (link_met && links < kMaxLinks) {
      const int followed = FollowLink(target, mode, own_links_only, why);
      if (followed != kOpenAgain) return followed;
      continue;
    }
    if (const char* refusal = RefusalOfOpenError(error); refusal != nullptr) {
      *why = refusal;
      return dos_error::kAccessDenied;
    }
    // A link on the way that was not followed is named by the stop, with
    // its owner (ErrorStop::Fail asks the host).
    if (error == EACCES && writes && host_.RefusedLink().empty()) {
      // The words for the refusal, from the name: the kernel decided it.
      FileStatus named;
      if (host_.Status(*target, &named) == 0 && !named.has_write_permission) *why = "no write permission";
    }
    return error == 0 ? 0 : dos_error::FromErrno(error, dos_error::Direction::kOpen);
  }
}

int DosNames::OpenPath(const std::string& path, Host::OpenMode mode, int* handle, const char** why,
                       FileStatus* opened, bool own_links_only, Devices devices) {
  const char* unused = nullptr;
  if (why == nullptr) why = &unused;
  FileStatus status;
  std::string target = path;
  if (const int error = OpenFollowingLinks(&target, mode, own_links_only, handle, &status, why); error != 0)
    return error;
  // What was opened decides.
  if (const char* refusal = RefusalOfOpened(status, mode, devices); refusal != nullptr) {
    host_.Close(*handle);
    *why = refusal;
    return dos_error::kAccessDenied;
  }
  const bool creates = Host::Creates(mode);
  if (creates && mode != Host::OpenMode::kCreateNew && status.is_regular_file) {
    const int error = host_.Truncate(*handle, 0);
    if (error != 0) {
      host_.Close(*handle);
      return dos_error::FromErrno(error, dos_error::Direction::kWrite);
    }
  }
  // A file made now is a name the listing kept of its directory may not hold.
  if (creates) NoteMade(target);
  if (opened != nullptr) *opened = status;
  return 0;
}

FileIdentity DosNames::IdentifyWithFailure(Text name, int* failure) {
  *failure = 0;
  FileIdentity identity;
  std::string path;
  if (ResolveWithFailure(name, &path, failure) != 0) return identity;
  const auto status_of = [&](const std::string& of, FileStatus* status) {
    const int error = StatusOf(of, status);
    if (error != 0 && !Absent(error) && *failure == 0) *failure = LookupFailure(error);
    return error == 0;
  };
  FileStatus status;
  identity.exists = status_of(path, &status);
  identity.device = status.device;
  identity.inode = status.inode;
  // A name still to be made is known by its directory and its name in any case.
  const auto [directory, entry] = SplitPathView(path);
  identity.folded_name = FoldName(std::string(entry));
  // The run makes no directory: each is asked for once.
  FileStatus parent;
  if (const FileStatus* known = lookups_.FindDirectoryStatus(directory); known != nullptr) {
    parent = *known;
  } else {
    if (!status_of(std::string(directory), &parent)) return identity;
    lookups_.KeepDirectoryStatus(directory, parent);
  }
  identity.directory_device = parent.device;
  identity.directory_inode = parent.inode;
  identity.known = *failure == 0;
  return identity;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (!a.known || !b.known) return false;
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.directory_device == b.directory_device && a.directory_inode == b.directory_inode &&
         a.folded_name == b.folded_name;
}

}  // namespace zelpor
