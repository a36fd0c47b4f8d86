/*
 * Finds files by name without regard to case, opens them under DOS's rules for refusal, and stops
 * the run on an error. A name is split into components, which Resolve matches one by one against
 * the host's directories; the path it builds is what OpenPath expects. CheckIo turns a pending
 * error or a console break into RuntimeErrorStop, which flushes the registered text files, writes
 * the message and throws RunStop.
 */
#include "support/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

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

// ? matches one character, * any run of them; case does not matter.
bool WildcardMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    // The * is tried against each rest of the name, the empty one included, so it may also stand
    // for nothing. Both ways out of this loop return, so the code below never sees a *.
    for (const char* rest = name;; ++rest) {
      if (WildcardMatch(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern != '?' && Fold(static_cast<std::uint8_t>(*pattern)) != Fold(static_cast<std::uint8_t>(*name)))
    return false;
  return WildcardMatch(pattern + 1, name + 1);
}

// An empty directory is the current one and adds no slash, which keeps a relative name relative;
// the root already ends in its slash.
std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Splits at both separators. "\BBS\X" gives BBS and X with absolute set, the empty part before the
// first separator being dropped; "BBS\" gives BBS and an empty last part.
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
  if (*absolute) parts.erase(parts.begin());
  return parts;
}

}  // namespace

// Writes the path only on success. A missing last component is no error, so a caller that needs
// the file to be there must still ask for its status.
int DosFiles::Resolve(Text name, std::string* path) {
  bool absolute = false;
  const std::vector<std::string> parts = Components(FileName(name).ToString(), &absolute);
  std::string current = absolute ? "/" : "";
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    // Doubled and trailing separators leave empty parts. After "BBS\" the empty part is the last
    // one, so BBS itself must exist and be a directory.
    if (part.empty()) continue;
    const std::string exact = Join(current, part);
    FileStatus status;
    // The exact spelling is tried first: it wins over names in other case and saves the listing.
    if (host_.Status(exact, &status) == 0) {
      if (!last && !status.is_directory) return dos_error::kPathNotFound;
      current = exact;
      continue;
    }
    std::string found;
    if (part != "." && part != ".." && host_.ListDirectory(current.empty() ? "." : current, &entries) == 0) {
      // Sorting makes the choice independent of the order the host lists in: of LOG.TXT and
      // log.txt, "Log.Txt" finds LOG.TXT.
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
    // The status asked for above was that of the exact spelling, so the entry found needs a call
    // of its own.
    if (!last && (host_.Status(current, &status) != 0 || !status.is_directory)) return dos_error::kPathNotFound;
  }
  *path = current.empty() ? "." : current;
  return 0;
}

bool DosFiles::FileExists(Text name) {
  const std::string text = FileName(name).ToString();
  const std::size_t cut = text.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.find_first_of("?*") == std::string::npos) {
    std::string path;
    FileStatus status;
    // The empty name must be ruled out first, since Resolve turns it into ".", which is there.
    return !text.empty() && Resolve(Text(text), &path) == 0 && host_.Status(path, &status) == 0;
  }
  std::string directory = ".";
  if (cut != std::string::npos) {
    // The separator stays on the head, so that "\*.BBS" lists the root and not an empty name.
    const std::string head = text.substr(0, cut + 1);
    if (Resolve(Text(head), &directory) != 0) return false;
  }
  std::vector<std::string> entries;
  if (host_.ListDirectory(directory, &entries) != 0) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return WildcardMatch(last.c_str(), entry.c_str()); });
}

int DosFiles::OpenPath(const std::string& path, Host::OpenMode mode, int* handle) {
  FileStatus status;
  const int status_error = host_.Status(path, &status);
  const bool creates = mode == Host::OpenMode::kCreateWrite || mode == Host::OpenMode::kCreateReadWrite;
  // With a mode that creates, a failed status is left for Open to judge, as the file may simply
  // not be there yet.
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

void DosFiles::CheckIo(CodeLocation where) {
  // A pending error goes before a break and does not wait for a must-complete section to end; only
  // the break does.
  if (pending_error_ != 0) RuntimeErrorStop(TakePendingError(), where);
  if (must_complete_depth_ == 0 && host_.BreakPending()) RuntimeErrorStop(dos_error::kConsoleBreak, where);
}

std::string StopMessage(int number, CodeLocation where) {
  // The location is a fixed identification of the failing call: the source
  // file's name folded to 16 bits, and the line.
  std::uint32_t hash = 2166136261u;
  const std::string file = where.file_name();
  const std::size_t slash = file.find_last_of('/');
  for (char c : file.substr(slash == std::string::npos ? 0 : slash + 1)) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  // The usual message has 33 characters; even an int of 11 characters makes it 41 and the
  // terminator.
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number,
                static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFFu), static_cast<unsigned>(where.line() & 0xFFFFu));
  return line;
}

// Never returns: it ends in the throw, so callers need no code for the case after it.
void DosFiles::RuntimeErrorStop(int number, CodeLocation where) {
  // The text collected for the log and the report reaches their files first,
  // so the log shows every line written before the stop.
  for (FlushOnStop* file : open_text_files_) {
    if (file != nullptr) file->FlushForStop();
  }
  if (console_guard_ != nullptr) console_guard_->BeforeStop();
  if (number != dos_error::kConsoleBreak) {
    const std::string message = StopMessage(number, where);
    std::size_t done = 0;
    host_.WriteAt(Host::kStandardOutput, Host::kInSequence, message.data(), message.size(), &done);
  }
  throw RunStop{number};
}

void DosFiles::Register(FlushOnStop* file) {
  for (FlushOnStop*& slot : open_text_files_) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

// Must be called before a registered object goes away, since the stop calls through the stored
// pointers. The emptied slot is free for the next Register.
void DosFiles::Unregister(FlushOnStop* file) {
  for (FlushOnStop*& slot : open_text_files_) {
    if (slot == file) slot = nullptr;
  }
}

}  // namespace zelpor
