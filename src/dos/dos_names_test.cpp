#include "dos/dos_names.h"

#include "dos/dos_files.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "dos/record_file.h"
#include "testing/fake_host.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::StopNumber;
using testing::TempDir;

class DosNamesTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};

  std::string Resolved(const std::string& name) {
    std::string path;
    const int error = dos.Resolve(Text(name), &path);
    return error == 0 ? path : "error " + std::to_string(error);
  }
};

TEST_F(DosNamesTest, NamesAreMatchedWithoutRegardToCaseOneComponentAtATime) {
  dir.Write("Bbs/MsgHdr.Bbs", "x");
  dir.Write("Bbs/msghdr.bbs.old", "x");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Bbs/MsgHdr.Bbs", "Bbs/MsgHdr.Bbs"},
      {"BBS\\MSGHDR.BBS", "Bbs/MsgHdr.Bbs"},   // backslash separates, case folds
      {"bbs/msghdr.bbs", "Bbs/MsgHdr.Bbs"},
      {"BBS\\NEW.BBS", "Bbs/NEW.BBS"},         // a missing last component keeps its name
      {"NODIR\\MSGHDR.BBS", "error 3"},        // a missing directory part
      {"Bbs/MsgHdr.Bbs/X", "error 3"},         // a file used as a directory
      {"C:\\BBS\\X", "error 3"},               // a drive prefix is part of the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Resolved(c.name), c.expected);
  }
}

TEST_F(DosNamesTest, AnExactMatchWinsOverOneInOtherCase) {
  dir.Write("log.txt", "lower");
  dir.Write("LOG.TXT", "upper");
  EXPECT_EQ(Resolved("LOG.TXT"), "LOG.TXT");
  EXPECT_EQ(Resolved("log.txt"), "log.txt");
  EXPECT_EQ(Resolved("Log.Txt"), "LOG.TXT") << "the first in name order";
}

TEST_F(DosNamesTest, AbsoluteNamesWithBackslashesReachTheFile) {
  dir.Write("base/CONFIG.BBS", "x");
  const std::string name = dir.path() + "\\base\\config.bbs";
  EXPECT_EQ(Resolved(name), dir.path() + "/base/CONFIG.BBS");
}

TEST_F(DosNamesTest, FileExistsCountsEveryKindOfEntryAndTakesWildcards) {
  dir.Write("MSGTXT.BBS", "x");
  dir.MakeDirectory("TRAFFIC.BBS");
  dir.Write("ro.bbs", "x");
  dir.MakeReadOnly("ro.bbs");
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"MSGTXT.BBS", true},  {"msgtxt.bbs", true},  {"TRAFFIC.BBS", true}, {"RO.BBS", true},
      {"MSG*.BBS", true},    {"msgt?t.*", true},    {"*.XYZ", false},      {"M?.BBS", false},
      {"NONE.BBS", false},   {"NODIR\\X", false},   {"NODIR\\*", false},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos.FileExists(Text(c.name)), c.exists);
  }
}

TEST_F(DosNamesTest, ANameOf80CharactersIsTestedAndOpenedUnderItsFirst79) {
  const std::string name79(79, 'n');
  dir.Write(name79, "record");
  const std::string name80 = name79 + "X";
  EXPECT_TRUE(dos.FileExists(Text(name80)));
  RecordFile file(dos);
  file.Name(Text(name80));
  EXPECT_EQ(StopNumber([&] { file.Open(6); }), 0);
  std::uint8_t bytes[6];
  file.Read(bytes);
  EXPECT_EQ(std::string(bytes, bytes + 6), "record");
}

TEST_F(DosNamesTest, ADirectoryIsListedOnceARunAndKeptUpToDateByWhatTheRunMakes) {
  dir.Write("bbs/msghdr.bbs", "x");
  for (int i = 0; i < 1000; ++i) dir.Write("bbs/other" + std::to_string(i), "");
  ASSERT_EQ(::symlink("ZELPOR.UND", (dir.path() + "/bbs/LINK").c_str()), 0);
  // Names not there in their exact case, again and again.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Resolved("bbs/MSGHDR.BBS"), "bbs/msghdr.bbs");
    EXPECT_FALSE(dos.FileExists(Text("bbs/TRAFFIC.BBS")));
  }
  // Names asked about before the run makes their file, in another case or
  // through a link, are asked again.
  EXPECT_EQ(Resolved("bbs/zelpor.und"), "bbs/zelpor.und");
  EXPECT_FALSE(dos.FileExists(Text("bbs/LINK")));
  // A file the run makes, renames and removes is found, and then not, in
  // any case (the exact one asked just before too), without a second listing.
  EXPECT_FALSE(dos.FileExists(Text("bbs/ZELPOR.$$$")));
  RecordFile made(dos);
  made.Name(Text("bbs/ZELPOR.$$$"));
  made.CreateNew(1);
  made.Close();
  EXPECT_TRUE(dos.FileExists(Text("bbs/ZELPOR.$$$")));
  EXPECT_TRUE(dos.FileExists(Text("bbs/zelpor.$$$")));
  dos.RenameFile(Text("bbs/ZELPOR.$$$"), Text("bbs/ZELPOR.UND"));
  EXPECT_FALSE(dos.FileExists(Text("bbs/zelpor.$$$")));
  EXPECT_EQ(Resolved("bbs/zelpor.und"), "bbs/ZELPOR.UND");
  EXPECT_TRUE(dos.FileExists(Text("bbs/LINK")));
  dos.RemoveFile(Text("bbs/ZELPOR.UND"));
  EXPECT_FALSE(dos.FileExists(Text("bbs/ZELPOR.UND")));
  EXPECT_FALSE(dos.FileExists(Text("bbs/LINK")));
  EXPECT_FALSE(dos.FileExists(Text("bbs/zelpor.und")));
  EXPECT_EQ(host.listings, 1);
}

// After a wait for the lock another program may have made or removed a
// file: nothing the run looked up before is believed.
TEST_F(DosNamesTest, WhatWasLookedUpBeforeAWaitIsAskedAgain) {
  dir.Write("bbs/MSGHDR.BBS", "x");
  dir.Write("bbs/OLD.BBS", "x");
  dir.Write("other/MSGHDR.BBS", "x");
  EXPECT_TRUE(dos.FileExists(Text("bbs/old.bbs")));
  const FileIdentity before = dos.Identify(Text("bbs/MSGHDR.BBS"));
  EXPECT_EQ(Resolved("other/MSGHDR.BBS"), "other/MSGHDR.BBS");
  EXPECT_FALSE(dos.FileExists(Text("ZELPOR.LOG")));
  // While the run waits: a file made, one removed, the base directory put
  // back from a copy, and a file where a directory was.
  dir.Write("ZELPOR.LOG", "a line\r\n");
  ASSERT_EQ(::unlink((dir.path() + "/bbs/OLD.BBS").c_str()), 0);
  ASSERT_EQ(::rename((dir.path() + "/bbs").c_str(), (dir.path() + "/bbs.old").c_str()), 0);
  dir.Write("bbs/MSGHDR.BBS", "x");
  ASSERT_EQ(::rename((dir.path() + "/other").c_str(), (dir.path() + "/other.old").c_str()), 0);
  dir.Write("other", "a file");
  dos.ForgetLookups();
  EXPECT_TRUE(dos.FileExists(Text("ZELPOR.LOG"))) << "the last name asked";
  EXPECT_EQ(Resolved("other/MSGHDR.BBS"), "error 3") << "the directory last on the way is a file now";
  EXPECT_FALSE(dos.FileExists(Text("bbs/old.bbs"))) << "the listing";
  const FileIdentity after = dos.Identify(Text("bbs/MSGHDR.BBS"));
  EXPECT_NE(after.directory_inode, before.directory_inode) << "the directory put back is another";
}

TEST(WildcardMatchTest, MatchesAsDosDoesWithoutBacktrackingOverTheName) {
  struct Case {
    const char* pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "ANY.BBS", true},
      {"?", "", false},
      {"MSG*.BBS", "msgtxt.bbs", true},
      {"MSG*.BBS", "MSGTXT.BB", false},
      {"*.BBS", ".BBS", true},
      {"*T*T*", "MSGTXT.BBS", true},
      {"*X*X*X", "MSGTXT.BBS", false},
      {"a*b", "ab", true},
      {"a*b", "abbb", true},
      {"a*b", "abba", false},
      {"**a", "ba", true},
      {"a?", "a", false},
      // Seventy a's against a pattern that cannot match: a match that tried
      // every way of splitting the name would not end in a lifetime.
      {"*a*a*a*a*a*a*a*b", std::string(70, 'a'), false},
      {"*a*a*a*a*a*a*a*b", std::string(70, 'a') + "b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace zelpor
