#include "host/kernel_locks.h"

#include <gtest/gtest.h>

namespace zelpor {
namespace {

TEST(KernelLocksTest, ALockLineIsReadAsTheKernelWritesIt) {
  LockLine lock;
  ASSERT_TRUE(ParseLockLine("1: OFDLCK ADVISORY  WRITE -1 08:01:5678 407 407", &lock));
  EXPECT_STREQ(lock.kind, "OFDLCK");
  EXPECT_EQ(lock.pid, -1);
  EXPECT_EQ(lock.major, 8u);
  EXPECT_EQ(lock.minor, 1u);
  EXPECT_EQ(lock.inode, 5678u);
  EXPECT_EQ(lock.start, 407u);
  EXPECT_EQ(lock.end, 407u);
  ASSERT_TRUE(ParseLockLine("2: FLOCK  ADVISORY  WRITE 1234 00:2a:99 0 EOF", &lock));
  EXPECT_EQ(lock.minor, 0x2au);
  EXPECT_EQ(lock.end, ~0ull);
  EXPECT_FALSE(ParseLockLine("3: -> FLOCK  ADVISORY  WRITE", &lock));
}

// Who holds a whole-file lock of the base's directory: by its device and
// inode; where the device listed is another (some mounts), by the inode
// alone when one process holds such a lock of it.
TEST(KernelLocksTest, TheHolderOfAWholeFileLockIsFoundByDeviceAndInode) {
  const struct {
    const char* what;
    const char* listed;
    long holder;
  } cases[] = {
      {"the same device and inode", "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF\n", 1234},
      {"among others", "1: POSIX  ADVISORY  WRITE 99 08:01:5678 0 EOF\n2: FLOCK  ADVISORY  WRITE 7 08:01:11 0 EOF\n"
                       "3: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF\n", 1234},
      {"another device, one holder of the inode", "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF\n", 1234},
      {"another device, two holders of the inode",
       "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF\n2: FLOCK  ADVISORY  WRITE 4321 00:2b:5678 0 EOF\n", 0},
      {"the same device wins over another", "1: FLOCK  ADVISORY  WRITE 4321 00:2b:5678 0 EOF\n"
                                            "2: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", 1234},
      {"no lock of the inode", "1: FLOCK  ADVISORY  WRITE 1234 08:01:5679 0 EOF\n", 0},
      {"nothing listed", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FlockHolderIn(c.listed, 8, 1, 5678), c.holder);
  }
}

}  // namespace
}  // namespace zelpor
