#include "host/overlay_host.h"

#include <gtest/gtest.h>

#include "dos/dos_error.h"
#include "dos/dos_names.h"
#include "host/composed_host.h"
#include "testing/temp_dir.h"

#include <unistd.h>

namespace zelpor {
namespace {

// What a file reads as through the overlay, whole.
std::string ReadThrough(OverlayHost& overlay, const std::string& path) {
  int handle = -1;
  FileStatus status;
  if (overlay.Open(path, Host::OpenMode::kRead, &handle, &status) != 0) return "<missing>";
  std::uint64_t size = 0;
  overlay.FileSize(handle, &size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  overlay.ReadAt(handle, 0, bytes.data(), bytes.size(), &done);
  overlay.Close(handle);
  return bytes.substr(0, done);
}

void WriteThrough(OverlayHost& overlay, const std::string& path, Host::OpenMode mode, std::uint64_t offset,
                  const std::string& bytes) {
  int handle = -1;
  FileStatus status;
  ASSERT_EQ(overlay.Open(path, mode, &handle, &status), 0);
  std::size_t done = 0;
  ASSERT_EQ(overlay.WriteAt(handle, offset, bytes.data(), bytes.size(), &done), 0);
  overlay.Close(handle);
}

// The overlay keeps the run's writes page by page over the file on the disk:
// every read sees the disk where nothing was written, the writes elsewhere,
// and the disk is never changed.
TEST(OverlayHostTest, WritesLieOverTheDiskPageByPage) {
  testing::TempDir dir;
  std::string original(10000, '\0');
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('a' + i % 26);
  dir.Write("F", original);
  PosixHost real;
  OverlayHost overlay(real);
  const std::string path = dir.PathOf("F");

  // Across the boundary of the first two pages, and past the end.
  WriteThrough(overlay, path, Host::OpenMode::kReadWrite, 4090, "0123456789AB");
  WriteThrough(overlay, path, Host::OpenMode::kReadWrite, 10004, "tail");
  std::string expected = original;
  expected.replace(4090, 12, "0123456789AB");
  expected.resize(10004, '\0');
  expected += "tail";
  EXPECT_EQ(ReadThrough(overlay, path), expected);

  // Appended in sequence, then cut at a page's start and grown again: what
  // was cut reads as zeros, also where the disk had bytes.
  WriteThrough(overlay, path, Host::OpenMode::kReadWrite, Host::kInSequence, "++");
  int handle = -1;
  FileStatus status;
  ASSERT_EQ(overlay.Open(path, Host::OpenMode::kReadWrite, &handle, &status), 0);
  ASSERT_EQ(overlay.Truncate(handle, 4096), 0);
  ASSERT_EQ(overlay.Truncate(handle, 6000), 0);
  overlay.Close(handle);
  std::string cut = expected.substr(0, 4096);
  cut.resize(6000, '\0');
  EXPECT_EQ(ReadThrough(overlay, path), cut);
  // And inside a page, over bytes written there.
  WriteThrough(overlay, path, Host::OpenMode::kReadWrite, 5500, "XYZ");
  ASSERT_EQ(overlay.Open(path, Host::OpenMode::kReadWrite, &handle, &status), 0);
  ASSERT_EQ(overlay.Truncate(handle, 5000), 0);
  ASSERT_EQ(overlay.Truncate(handle, 6000), 0);
  overlay.Close(handle);
  EXPECT_EQ(ReadThrough(overlay, path), cut);

  // Renamed over another file, it reads the same under its new name, and
  // the old name is gone; a new file made under the old name starts empty.
  dir.Write("G", "the other file");
  ASSERT_EQ(overlay.Rename(path, dir.PathOf("G")), 0);
  EXPECT_EQ(ReadThrough(overlay, dir.PathOf("G")), cut);
  EXPECT_EQ(ReadThrough(overlay, path), "<missing>");
  WriteThrough(overlay, path, Host::OpenMode::kCreateNew, 0, "new");
  EXPECT_EQ(ReadThrough(overlay, path), "new");
  std::string whole;
  ASSERT_TRUE(overlay.Written(dir.PathOf("G"), &whole));
  EXPECT_EQ(whole, cut);

  EXPECT_EQ(dir.Read("F"), original) << "the disk is never written";
  EXPECT_EQ(dir.Read("G"), "the other file");
}

// What is kept of a page that a cut goes through is what was written there;
// a handle open on a file that is renamed writes to it under its new name.
TEST(OverlayHostTest, ACutKeepsThePageBeforeItAndAHandleFollowsARename) {
  testing::TempDir dir;
  dir.Write("F", std::string(10000, 'd'));
  PosixHost real;
  OverlayHost overlay(real);
  const std::string path = dir.PathOf("F");
  WriteThrough(overlay, path, Host::OpenMode::kReadWrite, 4100, "ABC");
  int handle = -1;
  FileStatus status;
  ASSERT_EQ(overlay.Open(path, Host::OpenMode::kReadWrite, &handle, &status), 0);
  ASSERT_EQ(overlay.Truncate(handle, 4200), 0);
  std::string expected = std::string(4100, 'd') + "ABC" + std::string(97, 'd');
  EXPECT_EQ(ReadThrough(overlay, path), expected);

  ASSERT_EQ(overlay.Rename(path, dir.PathOf("G")), 0);
  std::size_t done = 0;
  ASSERT_EQ(overlay.WriteAt(handle, 0, "new", 3, &done), 0);
  overlay.Close(handle);
  EXPECT_EQ(ReadThrough(overlay, dir.PathOf("G")), "new" + expected.substr(3));
  EXPECT_EQ(ReadThrough(overlay, path), "<missing>");
  EXPECT_EQ(dir.Read("F"), std::string(10000, 'd')) << "the disk is never written";
}

// A file reached through a symbolic link is opened as the run opens it: the
// link is looked at on the disk (its status, its target, its close), and the
// file behind it is written in memory.
TEST(OverlayHostTest, AFileThroughALinkOpensAsOnTheDisk) {
  testing::TempDir dir;
  dir.Write("REAL.LOG", "old\n");
  ASSERT_EQ(::symlink("REAL.LOG", dir.PathOf("ZELPOR.LOG").c_str()), 0);
  ASSERT_EQ(::symlink("NOWHERE.LOG", dir.PathOf("DANGLING.LOG").c_str()), 0);
  PosixHost real;
  OverlayHost overlay(real);
  NoTerminal no_terminal(false);
  ComposedHost host(overlay, real, no_terminal);
  DosNames names(host);
  for (const char* name : {"ZELPOR.LOG", "DANGLING.LOG"}) {
    SCOPED_TRACE(name);
    int handle = -1;
    ASSERT_EQ(names.OpenPath(dir.PathOf(name), Host::OpenMode::kCreateReadWrite, &handle), 0);
    std::size_t done = 0;
    EXPECT_EQ(overlay.WriteAt(handle, Host::kInSequence, "new\n", 4, &done), 0);
    EXPECT_EQ(overlay.Close(handle), 0);
  }
  EXPECT_EQ(ReadThrough(overlay, dir.PathOf("REAL.LOG")), "new\n") << "opened for writing, so emptied";
  EXPECT_EQ(ReadThrough(overlay, dir.PathOf("NOWHERE.LOG")), "new\n");
  // A name made in memory is a file that is there, not a link.
  int handle = -1;
  EXPECT_EQ(names.OpenPath(dir.PathOf("NOWHERE.LOG"), Host::OpenMode::kCreateNew, &handle), dos_error::kFileExists);
  EXPECT_EQ(dir.Read("REAL.LOG"), "old\n");
  EXPECT_FALSE(dir.Exists("NOWHERE.LOG"));
}

}  // namespace
}  // namespace zelpor
