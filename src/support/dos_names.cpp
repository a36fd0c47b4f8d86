/*
 * Finds files by DOS name rules on a host whose names may differ in case. Resolve walks a name
 * part by part and turns it into a host path, and FileExists builds on it, adding wildcards in the
 * last part. OpenPath takes a host path, checks the file's status before opening it and answers in
 * DOS error codes.
 */
#include "support/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/dos_error.h"

namespace zelpor {
namespace {

std::uint8_t Fold(std::uint8_t c) { return UpperChar(c); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<std::uint8_t>(a[i])) != Fold(static_cast<std::uint8_t>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// The whole name has to match, and a dot is an ordinary character: *.* does not match README. With
// *.TXT and a.b.txt, the first dot fails at b, the star grows to take a.b, and the rest then
// matches without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // The usual two-index match: on a mismatch after a *, the * takes one more
  // character of the name and the match goes on from there. No character of
  // the name is looked at more than once per * of the pattern.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    // Tested before the plain comparison, so a star in the pattern is a wildcard even where the
    // name holds a star too.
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

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Both kinds of slash separate. A trailing one leaves an empty last part, and a doubled one an
// empty part in the middle; Resolve skips these.
std::vector<std::string> Components(const std::string& name, bool* absolute) {
  std::vector<std::string> parts;
  *absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  // The leading slash produced an empty first part, which the absolute flag already stands for.
  if (*absolute) parts.erase(parts.begin());
  return parts;
}

}  // namespace

// The path is set only on success. A missing last part is still a success and keeps its spelling,
// so a new file can be created: DATA/New.txt becomes data/New.txt where only data exists.
int DosNames::Resolve(Text name, std::string* path) {
  bool absolute = false;
  const std::vector<std::string> parts = Components(FileName(name).ToString(), &absolute);
  std::string current = absolute ? "/" : "";
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part.empty()) continue;
    const std::string exact = Join(current, part);
    FileStatus status;
    // The exact spelling wins over any other, and the directory is listed only when it is not
    // there.
    if (host_.Status(exact, &status) == 0) {
      if (!last && !status.is_directory) return dos_error::kPathNotFound;
      current = exact;
      continue;
    }
    std::string found;
    if (part != "." && part != ".." && host_.ListDirectory(current.empty() ? "." : current, &entries) == 0) {
      // The listing has no promised order; sorting makes the choice repeatable when several
      // entries differ only in case, with Data before data.
      std::sort(entries.begin(), entries.end());
      for (const std::string& entry : entries) {
        if (SameIgnoringCase(entry, part)) {
          found = entry;
          break;
        }
      }
    }
    if (found.empty()) {
      if (!last) return dos_error::kPathNotFound;
      current = exact;
      continue;
    }
    current = Join(current, found);
    // The entry found by its folded name may be a plain file, and nothing can be looked up below
    // that.
    if (!last && (host_.Status(current, &status) != 0 || !status.is_directory)) return dos_error::kPathNotFound;
  }
  *path = current.empty() ? "." : current;
  return 0;
}

// Wildcards count only in the last part; in a directory name they are ordinary characters.
// Directories count as existing too.
bool DosNames::FileExists(Text name) {
  const std::string text = FileName(name).ToString();
  const std::size_t cut = text.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.find_first_of("?*") == std::string::npos) {
    std::string path;
    FileStatus status;
    // Resolve also succeeds for a last part that is missing, so the status call is what decides.
    return !text.empty() && Resolve(Text(text), &path) == 0 && host_.Status(path, &status) == 0;
  }
  std::string directory = ".";
  if (cut != std::string::npos) {
    // The separator is kept so that the directory is not the last part for Resolve, which then
    // insists that it exists and is a directory.
    const std::string head = text.substr(0, cut + 1);
    if (Resolve(Text(head), &directory) != 0) return false;
  }
  std::vector<std::string> entries;
  if (host_.ListDirectory(directory, &entries) != 0) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return WildcardMatch(last, entry); });
}

int DosNames::OpenPath(const std::string& path, Host::OpenMode mode, int* handle) {
  FileStatus status;
  const int status_error = host_.Status(path, &status);
  const bool creates = mode == Host::OpenMode::kCreateWrite || mode == Host::OpenMode::kCreateReadWrite;
  // With a creating mode a failed status is no answer yet; the open below reports its own error if
  // there is one.
  if (status_error != 0 && !creates) return dos_error::FromErrno(status_error, dos_error::Direction::kOpen);
  if (status_error == 0) {
    if (status.is_directory) return dos_error::kAccessDenied;
    // Root may write anywhere; DOS's read-only attribute is the missing write bits.
    if (mode != Host::OpenMode::kRead && !status.has_write_permission && !status.is_character_device)
      return dos_error::kAccessDenied;
  }
  const int error = host_.Open(path, mode, handle);
  return error == 0 ? 0 : dos_error::FromErrno(error, dos_error::Direction::kOpen);
}

}  // namespace zelpor
