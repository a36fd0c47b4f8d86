// Names as DOS reads them, over a host that keeps Linux names.
//
// A backslash separates directories as a slash does; each component is
// matched as DOS matches it, without regard to case, an exact match first. A
// drive prefix has no meaning here and stays part of the name. A file with no
// write permission bit is read-only, also for root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/name_lookups.h"
#include "dos/open_refusals.h"
#include "host/host.h"
#include "text/bounded_string.h"

namespace zelpor {

// How far a file object keeps a name; FileExists cuts the same way, so the
// test and the open refer to the same file.
inline constexpr int kFileNameLength = 79;
using FileName = BoundedString<kFileNameLength>;

// ? matches one character, * any run of them; case does not matter. The time
// taken grows with the lengths of the two, never with their product's powers.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The file a name reaches: the file itself when it exists, else its entry
// still to be made in a directory. A name whose directory is not there is not
// known and reaches no file.
struct FileIdentity {
  bool known = false;
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t directory_device = 0;
  std::uint64_t directory_inode = 0;
  std::string folded_name;  // the last component, upper-cased as DOS compares names
};

// The same file when both exist, else the same entry of one directory.
bool SameIdentity(const FileIdentity& a, const FileIdentity& b);

class DosNames {
 public:
  explicit DosNames(Host& host) : host_(host) {}

  // Finds the host path of a DOS name. A missing directory part gives 3; a
  // missing last component is not an error here (the name is kept as given).
  // A failure of the host (a disk error, not a missing entry) is answered
  // the same way.
  int Resolve(Text name, std::string* path);
  // The same, with a failure of the host in *failure, apart from the answer.
  int ResolveWithFailure(Text name, std::string* path, int* failure);

  // True when a directory entry of that name exists, whatever it is; ? and *
  // in the last component match any entry. "Not there" is an answer, not a
  // failure; a status call or a listing that fails otherwise (a disk error,
  // a directory it may not read) gives its number in *failure.
  // DosFiles::FileExists stops the run on the failure instead.
  bool ExistsWithFailure(Text name, int* failure);

  // What a name reaches, to tell whether two names reach one file. A failed
  // lookup gives its number in *failure.
  // DosFiles::Identify stops the run on the failure instead.
  FileIdentity IdentifyWithFailure(Text name, int* failure);

  // Opens a resolved host path as DOS would, by the rules of
  // open_refusals.h: directories and read-only files refuse every mode but
  // reading; a pipe or a socket is refused in every mode, and so is, for
  // writing (and, with own_links_only, for reading), a symbolic link that
  // neither root nor this user owns; devices as the caller says. A file to
  // be emptied is emptied only after. Answers 0 or a DOS error number
  // (kFileExists for a file to be made new that is there already); *why,
  // when given, gets the words for a refusal that its number does not tell
  // ("no write permission"); *opened the opened file's status.
  using Devices = OpenDevices;
  int OpenPath(const std::string& path, Host::OpenMode mode, int* handle, const char** why = nullptr,
               FileStatus* opened = nullptr, bool own_links_only = false, Devices devices = Devices::kAny);

  // The file a resolved host path reaches for writing: each symbolic link
  // of its last component followed by the rule of OpenPath, into *path.
  // Answers 0 (the file may not be there), or a DOS error number, with the
  // words for a refused link in *why.
  int FollowLinksToWrite(std::string* path, const char** why);

  // Every answer kept so far goes: the next look-up asks the host again.
  // After a wait for the lock, what was kept may be another run's past.
  void ForgetLookups() { lookups_.Forget(); }

  // The run made or removed a file.
  void NoteMade(const std::string& path) { lookups_.NoteMade(path); }
  void NoteRemoved(const std::string& path) { lookups_.NoteRemoved(path); }

 private:
  using Listing = NameLookups::Listing;
  int List(const std::string& directory, const Listing** listing);
  // The status of a name, the link followed (its answer), and of the name
  // itself: a file is tested, then resolved, then opened, on one answer.
  int Examine(const std::string& path, FileStatus* status, FileStatus* link, int* link_error);
  int StatusOf(const std::string& path, FileStatus* status);
  // The open of OpenPath, each symbolic link met in the last component
  // decided on and followed in *target; 0 or a DOS error number.
  int OpenFollowingLinks(std::string* target, Host::OpenMode mode, bool own_links_only, int* handle,
                         FileStatus* status, const char** why);
  // A link met at *target: refused (a DOS error number), or followed into
  // *target, or gone or no link now, and then kOpenAgain.
  static constexpr int kOpenAgain = -1;
  int FollowLink(std::string* target, Host::OpenMode mode, bool own_links_only, const char** why);

  Host& host_;
  NameLookups lookups_;
};

}  // namespace zelpor
