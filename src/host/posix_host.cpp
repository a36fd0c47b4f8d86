#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/posix_signals.h"
#include "host/posix_walk.h"
#include "host/terminfo.h"

// The POSIX host's files and directories, its clock and its pause; its
// locks, processes, signals and terminal are in files of their own.
namespace zelpor {
namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_character_device = S_ISCHR(st.st_mode);
  status.is_regular_file = S_ISREG(st.st_mode);
  status.is_pipe_or_socket = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  status.is_symbolic_link = S_ISLNK(st.st_mode);
  status.has_write_permission = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  status.owner = st.st_uid;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  return status;
}

}  // namespace

PosixHost::PosixHost(std::string working_directory) : working_directory_(std::move(working_directory)) {}

PosixHost::~PosixHost() {
  if (working_fd_ >= 0) ::close(working_fd_);
  for (const Held& held : held_) ::close(held.fd);
  if (terminal_ >= 0) {
    posix::SetStopTerminal(-1);
    ::close(terminal_);
  }
  terminfo::Unload();
}

void PosixHost::InstallBreakHandlers() { posix::InstallSignalHandlers(); }

std::string PosixHost::Absolute(const std::string& path) const {
  if (working_directory_.empty() || (!path.empty() && path[0] == '/')) return path.empty() ? "." : path;
  return path.empty() ? working_directory_ : working_directory_ + "/" + path;
}

PosixHost::Place::~Place() {
  if (walked >= 0) ::close(walked);
}

int PosixHost::Start() {
  if (working_directory_.empty()) return AT_FDCWD;
  if (working_fd_ < 0) working_fd_ = ::open(working_directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return working_fd_ >= 0 ? working_fd_ : AT_FDCWD;
}

namespace {

// A path as the held directories are matched: without its "." components and
// its repeated separators, and without a separator at its end, which
// *trailing tells of. ".." stays: where it leads depends on the links before
// it.
std::string Tidied(const std::string& path, bool* trailing) {
  std::string tidy;
  tidy.reserve(path.size());
  if (path[0] == '/') tidy = "/";
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part(path.data() + at, end - at);
    // What ends in "/" or "/." must be a directory.
    *trailing = part.empty() || part == ".";
    if (!*trailing) {
      if (!tidy.empty() && tidy.back() != '/') tidy += '/';
      tidy += part;
    }
    if (end == path.size()) break;
    at = end + 1;
  }
  return tidy.empty() ? "." : tidy;
}

}  // namespace

int PosixHost::Locate(const std::string& given, Place* place) {
  refused_.clear();
  // A name ends at a NUL byte, as the system's calls take it.
  std::string path = given.substr(0, given.find('\0'));
  if (path.empty()) path = ".";
  if (held_.empty()) return LocateFrom(Start(), path, "", place);
  bool trailing = false;
  const std::string tidy = Tidied(path, &trailing);
  for (const Held& held : held_) {
    if (tidy == held.path) {
      place->directory = held.fd;
      place->name = ".";
      return 0;
    }
    // A separator after a file's name keeps the kernel's answer: no directory.
    const std::string rest = held.path == "." && tidy[0] != '/' ? tidy
                             : tidy.size() > held.path.size() && tidy.compare(0, held.path.size(), held.path) == 0 &&
                                       (held.path == "/" || tidy[held.path.size()] == '/')
                                 ? tidy.substr(held.path == "/" ? 1 : held.path.size() + 1)
                                 : "";
    if (!rest.empty()) return LocateFrom(held.fd, trailing ? rest + "/" : rest, held.path, place);
  }
  return LocateFrom(Start(), path, "", place);
}

int PosixHost::LocateFrom(int start, const std::string& path, const std::string& shown, Place* place) {
  const std::size_t slash = path.find_last_of('/');
  place->name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place->name.empty()) place->name = ".";
  place->directory = start;
  if (slash == std::string::npos) return 0;
  posix::Descriptor reached;
  const int error = posix::WalkDirectories(start, path.substr(0, slash + 1), shown, &reached, &refused_);
  if (error != 0) return error;
  // A walk of an absolute path always reaches a descriptor of its own.
  if (reached.valid()) {
    place->walked = reached.Release();
    place->directory = place->walked;
  }
  return 0;
}

int PosixHost::HoldDirectory(const std::string& given, int* handle) {
  Place place;
  int error = Locate(given, &place);
  if (error != 0) return error;
  // The directory itself is walked to by the same rule.
  const std::string cut = given.substr(0, given.find('\0'));
  const std::size_t slash = cut.find_last_of('/');
  posix::Descriptor reached;
  error = posix::WalkDirectories(place.directory, place.name, slash == std::string::npos ? "" : cut.substr(0, slash + 1),
                                 &reached, &refused_);
  if (error != 0) return error;
  const int fd = ::openat(reached.valid() ? reached.get() : place.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  bool trailing = false;
  held_.push_back({Tidied(cut.empty() ? "." : cut, &trailing), fd});
  *handle = fd;
  return 0;
}

int PosixHost::Open(const std::string& path, OpenMode mode, int* handle, FileStatus* opened) {
  // A terminal named as a file never becomes the run's controlling terminal.
  // The last component is never followed as a link, and nothing is emptied
  // before the caller has seen what was opened.
  int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreateWrite: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::kCreateReadWrite: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  // A break that arrived before a call that may block (a pipe, a device)
  // ends the run instead of waiting in it.
  if (posix::BreakArrived()) return EINTR;
  // Without waiting for a pipe's other end: the caller refuses a pipe on
  // the status of what was opened.
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  const int fd = ::openat(place.directory, place.name.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  *opened = FromStat(st);
  opened->is_terminal = S_ISCHR(st.st_mode) && ::isatty(fd) == 1;
  // A device is read and written as it is; a file never waits anyway.
  if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  return 0;
}

int PosixHost::OpenLink(const std::string& path, int* handle) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  const int fd = ::openat(place.directory, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int PosixHost::ReadLink(int handle, std::string* target) {
  char buffer[4096];
  const ssize_t length = ::readlinkat(handle, "", buffer, sizeof buffer);
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) == sizeof buffer) return ENAMETOOLONG;
  target->assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

int PosixHost::Status(const std::string& path, FileStatus* status) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  struct stat st;
  if (::fstatat(place.directory, place.name.c_str(), &st, 0) != 0) return errno;
  *status = FromStat(st);
  return 0;
}

int PosixHost::LinkStatus(const std::string& path, FileStatus* status) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  struct stat st;
  if (::fstatat(place.directory, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *status = FromStat(st);
  return 0;
}

int PosixHost::StatusOfHandle(int handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  *status = FromStat(st);
  return 0;
}

int PosixHost::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  const int fd = ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  names->clear();
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  return 0;
}

int PosixHost::ReadAt(int handle, std::uint64_t offset, void* buffer, std::size_t size, std::size_t* done) {
  *done = 0;
  if (offset == kInSequence && posix::BreakArrived()) return EINTR;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < size) {
    const ssize_t got = offset == kInSequence
                            ? ::read(handle, bytes + *done, size - *done)
                            : ::pread(handle, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (got < 0) return errno;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
    if (offset == kInSequence) break;  // a pipe or a terminal gives what it has
  }
  return 0;
}

int PosixHost::WriteAt(int handle, std::uint64_t offset, const void* buffer, std::size_t size,
                       std::size_t* done) {
  *done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < size) {
    const ssize_t put = offset == kInSequence
                            ? ::write(handle, bytes + *done, size - *done)
                            : ::pwrite(handle, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (put < 0) return errno;
    if (put == 0) break;
    *done += static_cast<std::size_t>(put);
  }
  return 0;
}

int PosixHost::FileSize(int handle, std::uint64_t* size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int PosixHost::Truncate(int handle, std::uint64_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int PosixHost::Close(int handle) {
  // A held directory is let go with its handle.
  for (auto held = held_.begin(); held != held_.end(); ++held) {
    if (held->fd == handle) {
      held_.erase(held);
      break;
    }
  }
  return ::close(handle) == 0 ? 0 : errno;
}

int PosixHost::Remove(const std::string& path) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  return ::unlinkat(place.directory, place.name.c_str(), 0) == 0 ? 0 : errno;
}

int PosixHost::Sync(int handle) {
  // The data and what is needed to read it back (the size), not the times.
  return ::fdatasync(handle) == 0 ? 0 : errno;
}

int PosixHost::Rename(const std::string& from, const std::string& to) {
  Place source;
  if (const int error = Locate(from, &source); error != 0) return error;
  Place target;
  if (const int error = Locate(to, &target); error != 0) return error;
  return ::renameat(source.directory, source.name.c_str(), target.directory, target.name.c_str()) == 0 ? 0 : errno;
}

int PosixHost::SyncDirectory(const std::string& path) {
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  const int fd = ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a directory and say so; their entries are
  // as safe as they can be made.
  return error == EINVAL ? 0 : error;
}

int PosixHost::OpenScratch(int* handle) {
  // In the system's directory for such files, never in the base's.
  const int fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  *handle = fd;
  return 0;
}

int PosixHost::MayCreateIn(const std::string& directory) {
  Place place;
  if (const int error = Locate(directory, &place); error != 0) return error;
  // A file made on a read-only mount is refused for that before any right
  // is asked, as the run's open meets it; the kernel's access check asks
  // the rights first.
  const int fd = ::openat(place.directory, place.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    struct statvfs mount;
    const bool read_only = ::fstatvfs(fd, &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0;
    ::close(fd);
    if (read_only) return EROFS;
  }
  return ::faccessat(place.directory, place.name.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string PosixHost::CurrentDirectory() {
  if (!working_directory_.empty()) return working_directory_;
  char path[4096];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string(".");
}

int PosixHost::ChangeDirectory(const std::string& path) {
  // Walked to by the rule for links on the way, the last name too.
  refused_.clear();
  const std::string cut = path.substr(0, path.find('\0'));
  posix::Descriptor reached;
  const int error = posix::WalkDirectories(Start(), cut, "", &reached, &refused_);
  if (error != 0) return error;
  if (working_directory_.empty()) return !reached.valid() || ::fchdir(reached.get()) == 0 ? 0 : errno;
  working_directory_ = Absolute(cut);
  if (working_fd_ >= 0) ::close(working_fd_);
  working_fd_ = reached.valid() ? reached.Release() : -1;
  return 0;
}

LocalTime PosixHost::Now() {
  const time_t now = ::time(nullptr);
  struct tm parts;
  ::localtime_r(&now, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.weekday = parts.tm_wday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  return t;
}

std::uint64_t PosixHost::MonotonicMilliseconds() {
  struct timespec ts;
  // The panel's refresh rule needs milliseconds, not the precise clock: the
  // coarse one costs far less, and it is read after every change of the
  // display.
#ifdef CLOCK_MONOTONIC_COARSE
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void PosixHost::Pause(std::uint64_t milliseconds) {
  if (posix::BreakArrived()) return;
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  ::nanosleep(&wait, nullptr);
}

bool PosixHost::BreakPending() { return posix::BreakArrived(); }

const char* PosixHost::BreakName() { return posix::BreakSignalName(); }

}  // namespace zelpor
