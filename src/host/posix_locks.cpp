#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/kernel_locks.h"

// The POSIX host's locks: the held directory's flock and the byte range's
// fcntl lock, with the process that holds one found in /proc.
namespace zelpor {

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

}  // namespace zelpor
