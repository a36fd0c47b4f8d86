/*
 * Reads lock lines field by field and looks through a listing for the process behind a flock,
 * first by device and inode together, then by inode alone.
 */
#include "host/kernel_locks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelpor {

bool ParseLockLine(const char* line, LockLine* lock) {
  char end[24];
  // Seven fields are stored, as %*s stores none. The "->" of a waiting lock shifts the fields, so
  // %ld meets a word and the line is refused.
  if (std::sscanf(line, "%*s %15s %*s %*s %ld %x:%x:%llu %llu %23s", lock->kind, &lock->pid, &lock->major,
                  &lock->minor, &lock->inode, &lock->start, end) != 7)
    return false;
  lock->end = std::strcmp(end, "EOF") == 0 ? ~0ull : std::strtoull(end, nullptr, 10);
  return true;
}

long FlockHolderIn(std::string_view listed, unsigned major, unsigned minor, unsigned long long inode) {
  long holder = 0;
  long same_inode = 0;
  int same_inode_locks = 0;
  while (holder == 0 && !listed.empty()) {
    const std::size_t end = listed.find('\n');
    const std::string line(listed.substr(0, end));
    listed.remove_prefix(end == std::string_view::npos ? listed.size() : end + 1);
    LockLine lock;
    if (!ParseLockLine(line.c_str(), &lock)) continue;
    if (std::strcmp(lock.kind, "FLOCK") != 0 || lock.inode != inode || lock.pid <= 0) continue;
    if (lock.major == major && lock.minor == minor) holder = lock.pid;
    // Lines in a row from one process count once, so they still leave a single holder.
    if (same_inode != lock.pid) ++same_inode_locks;
    same_inode = lock.pid;
  }
  if (holder == 0 && same_inode_locks == 1) holder = same_inode;
  return holder;
}

}  // namespace zelpor
