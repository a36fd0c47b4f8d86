// The real host's held directory: once held, a directory renamed away and
// another put in its place changes nothing that the host does under its
// path, until the hold is let go.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "run/program.h"
#include "sample/sample_base.h"
#include "testing/board_programs.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

// The unit tests are linked with fsync wrapped: a directory's sync answers
// the error a test sets, as a failing disk would.
namespace {
int directory_sync_error = 0;
}  // namespace
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  struct stat st;
  if (directory_sync_error != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = directory_sync_error;
    return -1;
  }
  return __real_fsync(fd);
}

// And openat: a test may act just before each call, as a process beside the
// run would between two of its calls.
namespace {
void (*before_openat)(const char* path, int flags) = nullptr;
}  // namespace
extern "C" int __real_openat(int directory, const char* path, int flags, ...);
extern "C" int __wrap_openat(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  if (before_openat != nullptr) before_openat(path, flags);
  return __real_openat(directory, path, flags, mode);
}

namespace zelpor {
namespace {

using testing::TempDir;

// The first bytes of a file as the host reads it, or "<not opened>".
std::string ReadThrough(Host& host, const std::string& path) {
  int handle = -1;
  FileStatus status;
  if (host.Open(path, Host::OpenMode::kRead, &handle, &status) != 0) return "<not opened>";
  char bytes[8] = {};
  std::size_t done = 0;
  host.ReadAt(handle, 0, bytes, sizeof bytes, &done);
  host.Close(handle);
  return std::string(bytes, done);
}

class HeldDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDirectory("base");
    dir.Write("base/OLD.BBS", "old");
    ASSERT_EQ(host.HoldDirectory("base", &held), 0);
    // The directory swapped: renamed away, another made under its name.
    ASSERT_EQ(std::rename(dir.PathOf("base").c_str(), dir.PathOf("away").c_str()), 0);
    dir.MakeDirectory("base");
    dir.Write("base/OLD.BBS", "decoy");
  }

  TempDir dir;
  PosixHost host{dir.path()};
  int held = -1;
};

// The directory held is the one its walk reached: swapped for another
// between the walk and the open that holds it, its name leads nowhere new.
namespace swap_at_hold {
std::string directory;  // where "base" is
bool walked = false;
bool swapped = false;
void BeforeOpenat(const char* path, int flags) {
  if (swapped) return;
  if (walked) {
    swapped = true;
    ASSERT_EQ(std::rename((directory + "/base").c_str(), (directory + "/away").c_str()), 0);
    ASSERT_EQ(::mkdir((directory + "/base").c_str(), 0755), 0);
    return;
  }
  if (std::strcmp(path, "base") == 0 && (flags & O_PATH) != 0) walked = true;
}
}  // namespace swap_at_hold

TEST(HeldDirectorySwapTest, TheDirectoryHeldIsTheOneItsWalkReached) {
  TempDir dir;
  dir.MakeDirectory("base");
  PosixHost host{dir.path()};
  swap_at_hold::directory = dir.path();
  before_openat = swap_at_hold::BeforeOpenat;
  int held = -1;
  const int error = host.HoldDirectory("base", &held);
  before_openat = nullptr;
  ASSERT_EQ(error, 0);
  ASSERT_TRUE(swap_at_hold::swapped) << "no open came after the walk";
  struct stat held_status;
  struct stat away;
  ASSERT_EQ(::fstat(held, &held_status), 0);
  ASSERT_EQ(::stat(dir.PathOf("away").c_str(), &away), 0);
  EXPECT_EQ(held_status.st_ino, away.st_ino);
  host.Close(held);
}

TEST_F(HeldDirectoryTest, EveryCallUnderItsPathReachesTheDirectoryThatWasHeld) {
  int handle = -1;
  FileStatus status;
  ASSERT_EQ(host.Open("base/NEW.BBS", Host::OpenMode::kCreateNew, &handle, &status), 0);
  std::size_t done = 0;
  ASSERT_EQ(host.WriteAt(handle, 0, "new", 3, &done), 0);
  host.Close(handle);
  EXPECT_EQ(dir.Read("away/NEW.BBS"), "new");
  EXPECT_FALSE(dir.Exists("base/NEW.BBS"));

  ASSERT_EQ(host.Open("base/OLD.BBS", Host::OpenMode::kRead, &handle, &status), 0);
  char bytes[8] = {};
  ASSERT_EQ(host.ReadAt(handle, 0, bytes, sizeof bytes, &done), 0);
  host.Close(handle);
  EXPECT_EQ(std::string(bytes, done), "old");

  std::vector<std::string> names;
  ASSERT_EQ(host.ListDirectory("base", &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NEW.BBS", "OLD.BBS"}));

  ASSERT_EQ(host.Rename("base/NEW.BBS", "base/MOVED.BBS"), 0);
  EXPECT_TRUE(dir.Exists("away/MOVED.BBS"));
  ASSERT_EQ(host.Remove("base/OLD.BBS"), 0);
  EXPECT_FALSE(dir.Exists("away/OLD.BBS"));
  EXPECT_EQ(dir.Read("base/OLD.BBS"), "decoy");
  EXPECT_EQ(host.SyncDirectory("base"), 0);

  FileStatus held_status;
  FileStatus away;
  ASSERT_EQ(host.Status("base", &held_status), 0);
  PosixHost plain(dir.path());
  ASSERT_EQ(plain.Status("away", &away), 0);
  EXPECT_EQ(held_status.inode, away.inode);

  // The lock is of the held directory: another process's lock of the
  // directory renamed away meets it.
  int lock = -1;
  long holder = 0;
  ASSERT_EQ(host.LockDirectory("base", false, &lock, &holder), 0);
  const int other = ::open(dir.PathOf("away").c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  host.Close(lock);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

// The held directory is found by what its path names, not by its spelling:
// a path that spells the way to it otherwise reaches it too, and never walks
// the name again to the directory put in its place.
TEST(HeldDirectorySpellingTest, EverySpellingOfItsPathReachesTheDirectoryThatWasHeld) {
  struct Case {
    const char* held;
    const char* opened;
    bool directory = false;  // the held directory itself, listed
  };
  const Case cases[] = {
      {"base", "./base/OLD.BBS"}, {"base", "base//OLD.BBS"}, {"base", "base/./OLD.BBS"},
      {"./base", "base/OLD.BBS"}, {"base/", "base/OLD.BBS"}, {"./base/", "./base//OLD.BBS"},
      {"base", "./base/", true},  {"base/", "base", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " held, " + c.opened + " opened");
    TempDir dir;
    dir.MakeDirectory("base");
    dir.Write("base/OLD.BBS", "old");
    PosixHost host(dir.path());
    int held = -1;
    ASSERT_EQ(host.HoldDirectory(c.held, &held), 0);
    ASSERT_EQ(std::rename(dir.PathOf("base").c_str(), dir.PathOf("away").c_str()), 0);
    dir.MakeDirectory("base");
    dir.Write("base/OLD.BBS", "decoy");
    dir.Write("base/DECOY", "");
    const std::string opened = c.opened;
    if (c.directory) {
      // The directory itself: its listing is the held one's.
      std::vector<std::string> names;
      ASSERT_EQ(host.ListDirectory(opened, &names), 0);
      EXPECT_EQ(std::count(names.begin(), names.end(), "DECOY"), 0);
      continue;
    }
    EXPECT_EQ(ReadThrough(host, opened), "old");
  }
}

// A file named with a separator after it is no directory, held or not.
TEST(HeldDirectorySpellingTest, AFileWithASeparatorAfterItIsNoDirectory) {
  TempDir dir;
  dir.MakeDirectory("base");
  dir.Write("base/OLD.BBS", "old");
  PosixHost host(dir.path());
  int held = -1;
  ASSERT_EQ(host.HoldDirectory("base", &held), 0);
  int handle = -1;
  FileStatus status;
  EXPECT_EQ(host.Open("base/OLD.BBS/", Host::OpenMode::kRead, &handle, &status), ENOTDIR);
  EXPECT_EQ(host.Open("./base//OLD.BBS/", Host::OpenMode::kRead, &handle, &status), ENOTDIR);
}

TEST_F(HeldDirectoryTest, LetGoItsPathIsLookedUpAgain) {
  host.Close(held);
  EXPECT_EQ(ReadThrough(host, "base/OLD.BBS"), "decoy");
}

// A directory's entries reach the disk or the call says why not; only a file
// system that cannot sync a directory at all (EINVAL) is taken as done.
TEST(PosixHostTest, ADirectorysSyncAnswersWhatTheDiskAnswered) {
  struct Case {
    int disk;
    int answer;
  };
  const Case cases[] = {{EIO, EIO}, {ENOSPC, ENOSPC}, {EROFS, EROFS}, {EINVAL, 0}};
  TempDir dir;
  dir.MakeDirectory("base");
  PosixHost host(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.disk));
    directory_sync_error = c.disk;
    EXPECT_EQ(host.SyncDirectory("base"), c.answer);
    directory_sync_error = 0;
  }
  EXPECT_EQ(host.SyncDirectory("base"), 0);
}

// A run whose undo log's name cannot be made safe stops before it writes a
// record: the base stays as it was.
TEST(PosixHostTest, ARunStopsWhenTheRealDirectorySyncFails) {
  TempDir dir;
  sample::SampleBase().WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", sample::SampleControlFile());
  const std::string texts = dir.Read("bbs/MSGTXT.BBS");
  testing::FakeHost host(dir.path());
  directory_sync_error = EIO;
  const int status = RunZelpor(host, {});
  directory_sync_error = 0;
  EXPECT_EQ(status, 160) << "a write fault";
  EXPECT_EQ(dir.Read("bbs/MSGTXT.BBS"), texts);
  EXPECT_NE(host.standard_error.find("cannot sync the directory of: write fault (error 160)"), std::string::npos) << host.standard_error;
}

// The locale's character set as the user's variables name it, the first
// one set and not empty deciding.
TEST(PosixHostTest, TheLocaleIsUtf8AsItsVariablesNameIt) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {nullptr, "POSIX", "C.UTF-8", false},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int n = 0; n < 3; ++n) {
    const char* value = std::getenv(names[n]);
    had[n] = value != nullptr;
    if (had[n]) saved[n] = value;
  }
  PosixHost host;
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
    std::string shown;
    for (int n = 0; n < 3; ++n) {
      if (values[n] == nullptr) {
        ::unsetenv(names[n]);
      } else {
        ::setenv(names[n], values[n], 1);
        shown += std::string(names[n]) + "=" + values[n] + " ";
      }
    }
    EXPECT_EQ(host.LocaleIsUtf8(), c.utf8) << shown;
  }
  for (int n = 0; n < 3; ++n) {
    if (had[n]) {
      ::setenv(names[n], saved[n].c_str(), 1);
    } else {
      ::unsetenv(names[n]);
    }
  }
}

}  // namespace
}  // namespace zelpor

namespace zelpor {
namespace {

using testing::HeldLock;
using testing::LockKind;
using testing::TempDir;

// The board's lock: taken, refused while another holds it (with who holds
// it), only looked at, and never taken on what is no regular file.
TEST(PosixHostLockRangeTest, TakesTestsAndRefusesAsTheKernelSays) {
  TempDir dir;
  dir.Write("MSGINFO.BBS", std::string(406, '\0'));
  PosixHost host(dir.path());
  int handle = -1;
  long holder = -1;
  ASSERT_EQ(host.LockRange("MSGINFO.BBS", 407, 1, false, &handle, &holder), 0);
  EXPECT_TRUE(testing::ByteLockedFromOutside(dir.PathOf("MSGINFO.BBS")));
  // A second open file of this same process is refused too: the lock is
  // the open file's, not the process's.
  int second = -1;
  EXPECT_EQ(host.LockRange("MSGINFO.BBS", 407, 1, false, &second, &holder), EWOULDBLOCK);
  EXPECT_EQ(host.LockRange("MSGINFO.BBS", 407, 1, true, &second, &holder), EWOULDBLOCK);
  EXPECT_EQ(second, -1);
  // Another byte is free; closing the handle lets the lock go.
  EXPECT_EQ(host.LockRange("MSGINFO.BBS", 408, 1, true, &second, &holder), 0);
  EXPECT_EQ(host.Close(handle), 0);
  EXPECT_FALSE(testing::ByteLockedFromOutside(dir.PathOf("MSGINFO.BBS")));

  for (const LockKind kind : {LockKind::kOpenFile, LockKind::kClassic}) {
    SCOPED_TRACE(testing::Describe(kind));
    HeldLock other(dir.PathOf("MSGINFO.BBS"), kind);
    ASSERT_TRUE(other.held());
    for (const bool test_only : {false, true}) {
      holder = 0;
      EXPECT_EQ(host.LockRange("MSGINFO.BBS", 407, 1, test_only, &second, &holder), EWOULDBLOCK);
      EXPECT_EQ(holder, other.holder());
    }
    EXPECT_EQ(host.LockRange("MSGINFO.BBS", 406, 1, false, &second, &holder), 0);
    host.Close(second);
  }

  ASSERT_EQ(::symlink("MSGINFO.BBS", dir.PathOf("LINK.BBS").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.PathOf("FIFO.BBS").c_str(), 0644), 0);
  const struct {
    const char* name;
    int error;
  } refused[] = {{"LINK.BBS", ELOOP}, {"FIFO.BBS", ENXIO}, {"GONE.BBS", ENOENT}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(host.LockRange(r.name, 407, 1, false, &second, &holder), r.error);
  }
}

TEST(PosixHostLockRangeTest, AProcessNameIsShownWithoutWhatATerminalWouldActOn) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_NAME, "ab\x1b[2Jc\x9b");
    const char yes = 'y';
    [[maybe_unused]] const ssize_t sent = ::write(ready[1], &yes, 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  PosixHost host;
  EXPECT_EQ(host.ProcessName(child), "ab?[2Jc?");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(host.ProcessName(0), "");
}

}  // namespace
}  // namespace zelpor
