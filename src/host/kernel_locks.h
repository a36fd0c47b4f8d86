// The locks the kernel lists, in /proc/locks or in a descriptor's fdinfo:
// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
#pragma once

#include <string_view>

namespace zelpor {

struct LockLine {
  char kind[16] = {};
  long pid = 0;  // -1 for a lock of an open file
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long inode = 0;
  unsigned long long start = 0;
  unsigned long long end = 0;  // ~0 for EOF
};

// One line, without what comes before its number ("lock:" in fdinfo).
bool ParseLockLine(const char* line, LockLine* lock);

// The process that holds a whole-file lock (flock) of the file of that
// device and inode, in the text of /proc/locks; 0 for none. Some file
// systems give a file's status another device than the one listed there;
// then the one process that holds such a lock of that inode is taken,
// where there is just one.
long FlockHolderIn(std::string_view listed, unsigned major, unsigned minor, unsigned long long inode);

}  // namespace zelpor
