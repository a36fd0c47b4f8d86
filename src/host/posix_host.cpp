#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/kernel_locks.h"
#include "host/posix_walk.h"
#include "host/terminfo.h"

namespace zelpor {
namespace {

// Whether a locale's name ("language_TERRITORY.codeset@modifier") names
// UTF-8 as its character set, in any of its spellings ("UTF-8", "utf8").
bool NamesUtf8(const char* locale) {
  const char* codeset = std::strchr(locale, '.');
  if (codeset == nullptr) return false;
  std::string folded;
  for (const char* c = codeset + 1; *c != '\0' && *c != '@'; ++c) {
    if (*c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return folded == "utf8";
}

volatile sig_atomic_t break_arrived = 0;
volatile sig_atomic_t break_signal = 0;

void OnBreak(int signal_number) {
  break_signal = signal_number;
  break_arrived = 1;
}

// Sets what a signal does; safe in a signal handler.
void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

void OnTerminalStop(int signal_number);

// The terminal the panel is drawn on, for the stop handler; and whether it
// must be drawn anew.
volatile sig_atomic_t terminal_fd = -1;
volatile sig_atomic_t redraw_wanted = 0;
// What the stop handler sends: set with the stop signal blocked.
char release_text[256];
volatile sig_atomic_t release_size = 0;

// Holds Ctrl-Z back while it lives, so that the stop handler's text never
// lands inside a sequence being written.
class StopSignalHeld {
 public:
  StopSignalHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &saved_);
  }
  ~StopSignalHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  StopSignalHeld(const StopSignalHeld&) = delete;
  StopSignalHeld& operator=(const StopSignalHeld&) = delete;

 private:
  sigset_t saved_;
};

void OnResizeOrContinue(int) { redraw_wanted = 1; }

// Ctrl-Z: the shell gets its colours, its cursor and its cursor shape back
// before the run stops; the run draws the panel anew when it continues.
void OnTerminalStop(int signal_number) {
  const int saved = errno;
  if (terminal_fd >= 0 && release_size > 0) {
    [[maybe_unused]] const ssize_t written = ::write(terminal_fd, release_text, static_cast<std::size_t>(release_size));
  }
  Handle(signal_number, SIG_DFL, 0);
  // The signal is blocked while its handler runs: let it through, so that
  // the raise stops the process here.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // Here the run continues: the handler is put back.
  Handle(signal_number, OnTerminalStop, SA_RESTART);
  redraw_wanted = 1;
  errno = saved;
}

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
    terminal_fd = -1;
    ::close(terminal_);
  }
  terminfo::Unload();
}

void PosixHost::InstallBreakHandlers() {
  // A break interrupts a call that waits (no SA_RESTART), so it ends the run at once.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) Handle(signal_number, OnBreak, 0);
  Handle(SIGPIPE, SIG_IGN, 0);
  for (int signal_number : {SIGWINCH, SIGCONT}) Handle(signal_number, OnResizeOrContinue, SA_RESTART);
  Handle(SIGTSTP, OnTerminalStop, SA_RESTART);
}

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
  if (break_arrived != 0) return EINTR;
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
  if (offset == kInSequence && break_arrived != 0) return EINTR;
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

namespace {

// The process that holds a lock of the file, as /proc/locks lists it.
long LockHolder(const struct stat& st) {
  FILE* locks = std::fopen("/proc/locks", "r");
  if (locks == nullptr) return 0;
  std::string listed;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, locks)) > 0;) listed.append(buffer, got);
  std::fclose(locks);
  return FlockHolderIn(listed, major(st.st_dev), minor(st.st_dev), st.st_ino);
}

}  // namespace

int PosixHost::LockDirectory(const std::string& path, bool shared, int* handle, long* holder) {
  *holder = 0;
  // A held directory is locked as it was opened: an open of its own, so that
  // the lock goes with its handle.
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  const int fd = ::openat(place.directory, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const int error = errno;
    struct stat st;
    if (error == EWOULDBLOCK && ::fstat(fd, &st) == 0) *holder = LockHolder(st);
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

namespace {

// An fcntl lock (classic or of an open file) of the file over the byte.
bool CoversByte(const LockLine& lock, const struct stat& st, std::uint64_t offset) {
  return (std::strcmp(lock.kind, "POSIX") == 0 || std::strcmp(lock.kind, "OFDLCK") == 0) &&
         lock.inode == st.st_ino && lock.major == major(st.st_dev) && lock.minor == minor(st.st_dev) &&
         lock.start <= offset && lock.end >= offset;
}

// The process that holds an open file's lock over the byte: the kernel
// names none for it, but each descriptor's fdinfo lists the locks of its
// open file. Only the processes this user may look into are seen.
long OpenFileLockHolder(const struct stat& st, std::uint64_t offset) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return 0;
  long holder = 0;
  const long self = static_cast<long>(::getpid());
  while (holder == 0) {
    const struct dirent* process = ::readdir(processes);
    if (process == nullptr) break;
    char* rest = nullptr;
    const long pid = std::strtol(process->d_name, &rest, 10);
    if (pid <= 0 || *rest != '\0' || pid == self) continue;
    const std::string fdinfo = std::string("/proc/") + process->d_name + "/fdinfo";
    DIR* descriptors = ::opendir(fdinfo.c_str());
    if (descriptors == nullptr) continue;
    while (holder == 0) {
      const struct dirent* descriptor = ::readdir(descriptors);
      if (descriptor == nullptr) break;
      if (descriptor->d_name[0] == '.') continue;
      FILE* info = std::fopen((fdinfo + "/" + descriptor->d_name).c_str(), "r");
      if (info == nullptr) continue;
      char line[256];
      while (std::fgets(line, sizeof line, info) != nullptr) {
        LockLine lock;
        if (std::strncmp(line, "lock:", 5) == 0 && ParseLockLine(line + 5, &lock) && CoversByte(lock, st, offset)) {
          holder = pid;
          break;
        }
      }
      std::fclose(info);
    }
    ::closedir(descriptors);
  }
  ::closedir(processes);
  return holder;
}

// The process that holds a lock over the byte, as F_GETLK found it: a
// classic lock names its process, a lock of an open file none.
long RangeLockHolder(const struct flock& found, const struct stat& st, std::uint64_t offset) {
  if (found.l_pid > 0) return found.l_pid;
  return OpenFileLockHolder(st, offset);
}

// fcntl with a lock of the open file (F_OFD_SETLK, F_OFD_GETLK), or the
// classic one where the kernel has none (EINVAL): 0 or errno.
int RangeLockCall(int fd, bool test, struct flock* lock) {
  if (::fcntl(fd, test ? F_OFD_GETLK : F_OFD_SETLK, lock) == 0) return 0;
  if (errno != EINVAL) return errno;
  return ::fcntl(fd, test ? F_GETLK : F_SETLK, lock) == 0 ? 0 : errno;
}

}  // namespace

int PosixHost::LockRange(const std::string& path, std::uint64_t offset, std::uint64_t length, bool test_only,
                         int* handle, long* holder) {
  *holder = 0;
  Place place;
  if (const int error = Locate(path, &place); error != 0) return error;
  // Only a regular file is opened: a device is never opened for writing
  // just to be locked, and a link is not followed.
  struct stat named;
  if (::fstatat(place.directory, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(named.st_mode)) return ELOOP;
  if (!S_ISREG(named.st_mode)) return ENXIO;
  const int base_flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::openat(place.directory, place.name.c_str(), base_flags | O_RDWR);
  bool read_only = false;
  if (fd < 0) {
    const int error = errno;
    if (error != EACCES && error != EPERM && error != EROFS) return error;
    fd = ::openat(place.directory, place.name.c_str(), base_flags | O_RDONLY);
    if (fd < 0) return errno;
    read_only = true;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // Swapped for something else between the look and the open.
  if (st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
    ::close(fd);
    return ENXIO;
  }
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  // Whether another holds it is all a handle that may not write can ask.
  int error = test_only || read_only ? 0 : RangeLockCall(fd, false, &lock);
  if (test_only || read_only || error == EAGAIN || error == EACCES) {
    struct flock found = lock;
    const int asked = RangeLockCall(fd, true, &found);
    if (asked != 0) {
      error = asked;
    } else if (found.l_type != F_UNLCK) {
      *holder = RangeLockHolder(found, st, offset);
      error = EWOULDBLOCK;
    } else {
      // Free now: a lock let go between the two calls is asked for again.
      error = read_only ? EACCES : test_only ? 0 : EWOULDBLOCK;
    }
  }
  if (error != 0 || test_only) {
    ::close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

std::string PosixHost::ProcessName(long process) {
  if (process <= 0) return {};
  FILE* comm = std::fopen(("/proc/" + std::to_string(process) + "/comm").c_str(), "r");
  if (comm == nullptr) return {};
  char name[64] = {};
  const bool read = std::fgets(name, sizeof name, comm) != nullptr;
  std::fclose(comm);
  if (!read) return {};
  // Any process may name itself as it likes: nothing a terminal would act
  // on is passed through.
  std::string shown(name);
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return shown;
}

std::string PosixHost::ProcessUser(long process) {
  if (process <= 0) return {};
  struct stat st;
  if (::stat(("/proc/" + std::to_string(process)).c_str(), &st) != 0) return {};
  // By the name /etc/passwd gives the number (the run names no user through
  // other services of the system), else by the number.
  const std::string number = std::to_string(st.st_uid);
  FILE* users = std::fopen("/etc/passwd", "r");
  if (users == nullptr) return number;
  char line[512];
  std::string name;
  while (name.empty() && std::fgets(line, sizeof line, users) != nullptr) {
    const std::string_view entry(line);
    const std::size_t first = entry.find(':');
    const std::size_t second = first == std::string_view::npos ? first : entry.find(':', first + 1);
    const std::size_t third = second == std::string_view::npos ? second : entry.find(':', second + 1);
    if (third == std::string_view::npos || entry.substr(second + 1, third - second - 1) != number) continue;
    name = std::string(entry.substr(0, first));
  }
  std::fclose(users);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return name.empty() ? number : name;
}

unsigned PosixHost::EffectiveUser() { return ::geteuid(); }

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
  if (break_arrived != 0) return;
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  ::nanosleep(&wait, nullptr);
}

bool PosixHost::BreakPending() { return break_arrived != 0; }

const char* PosixHost::BreakName() {
  switch (break_signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

bool PosixHost::OpenTerminal() {
  if (terminal_ < 0) terminal_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  terminal_fd = terminal_;
  return terminal_ >= 0;
}

bool PosixHost::TerminalNeedsRedraw() {
  if (redraw_wanted == 0) return false;
  redraw_wanted = 0;
  return true;
}

const char* PosixHost::TerminalEnvironment(const char* name) { return std::getenv(name); }

bool PosixHost::TerminalSize(int* columns, int* rows) {
  struct winsize size = {};
  if (terminal_ < 0 || ::ioctl(terminal_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

bool PosixHost::StandardOutputIsTerminal() {
  // /dev/tty is the session's controlling terminal; so is standard output when
  // its terminal belongs to this session.
  return terminal_ >= 0 && ::isatty(kStandardOutput) == 1 && ::tcgetsid(kStandardOutput) == ::getsid(0);
}

bool PosixHost::StandardErrorIsTerminal() {
  return terminal_ >= 0 && ::isatty(kStandardError) == 1 && ::tcgetsid(kStandardError) == ::getsid(0);
}

void PosixHost::WriteTerminal(const char* data, std::size_t size) {
  const StopSignalHeld held;
  while (terminal_ >= 0 && size > 0) {
    const ssize_t put = ::write(terminal_, data, size);
    if (put < 0 && errno == EINTR && break_arrived == 0) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

bool PosixHost::LoadTerminalDescription(const char* type) { return terminfo::Load(type); }

std::string PosixHost::TerminalString(const char* capability, int first, int second) {
  return terminfo::String(capability, first, second);
}

int PosixHost::TerminalNumber(const char* capability) { return terminfo::Number(capability); }

bool PosixHost::LocaleIsUtf8() {
  // The character set the user's locale names, as POSIX orders the
  // variables (the first one set and not empty decides), read from the name
  // ("en_US.UTF-8", "C.utf8"): the process's own locale stays "C", and no
  // locale's data is loaded for one answer.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    return NamesUtf8(value);
  }
  return false;
}

void PosixHost::SetTerminalRelease(const std::string& text) {
  const StopSignalHeld held;
  const std::size_t size = text.size() < sizeof release_text ? text.size() : 0;
  std::memcpy(release_text, text.data(), size);
  release_size = static_cast<sig_atomic_t>(size);
}

}  // namespace zelpor
