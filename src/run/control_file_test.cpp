/*
 * Checks what the control file's lines do to the settings, by writing a file into a temporary
 * directory and reading it back through ReadControlFile. The settings are copied into plain
 * strings, so that a whole result is compared at once and printed when it differs. Separate tests
 * cover a missing file and a name in another case, together with the markers.
 */
#include "run/control_file.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

struct Settings {
  std::string path, log, find, replace;
  bool operator==(const Settings&) const = default;
};

// Lets a failed EXPECT_EQ print the settings as text; the quotes make leading tabs and empty
// values visible.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << "{path '" << s.path << "', log '" << s.log << "', find '" << s.find << "', replace '" << s.replace
             << "'}";
}

Settings Of(const RunSettings& s) {
  return {s.quickbbs_path.ToString(), s.logfile_path.ToString(), s.find_string.ToString(),
          s.replace_string.ToString()};
}

class ControlFileTest : public testing::FilesAndMarkersTest {
 protected:
  // Writes ZELPOR.CTL anew and starts from empty settings on each call, so one case leaves nothing
  // behind for the next.
  Settings Read(const std::string& bytes, bool* found = nullptr) {
    dir.Write("ZELPOR.CTL", bytes);
    RunSettings settings;
    const bool was_found = ReadControlFile(dos, settings, markers);
    if (found != nullptr) *found = was_found;
    return Of(settings);
  }
};

TEST_F(ControlFileTest, KeysAreFoundAnywhereAndValuesRunToTheEndOfTheLine) {
  struct Case {
    const char* what;
    std::string bytes;
    Settings expected;
  };
  // The order of the keys explains the two cases with both strings on one line. Find_String is
  // taken first, and its value is the whole rest of the line, the other key included;
  // Replace_String is then found in that rest. With Replace_String in front, the cut at
  // Find_String has already removed it. The column cases count from 1: after 70 blanks the key
  // fills columns 71 to 81, so its last letter is lost, and "Find_String " takes 12 columns, which
  // leaves 68 for the value.
  const Case cases[] = {
      {"the four keys", "QuickBBS_Path D:\\QBBS\r\nLogFile_Path Z.LOG\r\nFind_String --- OLD\r\nReplace_String --- NEW\r\n",
       {"D:\\QBBS\\", "Z.LOG", "--- OLD", "--- NEW"}},
      {"a path already ending in a backslash", "QuickBBS_Path D:\\QBBS\\\r\n", {"D:\\QBBS\\", "ZELPOR.LOG", "", ""}},
      {"a path key alone gives a backslash", "QuickBBS_Path\r\n", {"\\", "ZELPOR.LOG", "", ""}},
      {"text before the key, no blank after it", "; my dir: xQuickBBS_Path/srv/bbs  \r\n",
       {"/srv/bbs\\", "ZELPOR.LOG", "", ""}},
      {"a separator becomes part of the value", "Find_String = --- OLD\r\n", {"", "ZELPOR.LOG", "= --- OLD", ""}},
      {"a later key after the found one is still found", "Find_String --- A Replace_String --- B\r\n",
       {"", "ZELPOR.LOG", "--- A Replace_String --- B", "--- B"}},
      {"a later key before the found one is cut away", "Replace_String --- B Find_String --- A\r\n",
       {"", "ZELPOR.LOG", "--- A", ""}},
      {"the last line wins, also when empty", "Find_String one\r\nFind_String two\r\nReplace_String x\r\nReplace_String\r\n",
       {"", "ZELPOR.LOG", "two", ""}},
      {"a tab is kept, blanks are trimmed", "Find_String \t--- OLD  \r\n", {"", "ZELPOR.LOG", "\t--- OLD", ""}},
      {"a key in other case is not seen", "quickbbs_path /x\r\nFIND_STRING y\r\n", {"", "ZELPOR.LOG", "", ""}},
      {"an empty log value gives the default", "LogFile_Path   \r\n", {"", "ZELPOR.LOG", "", ""}},
      {"a key after column 80 is not seen", std::string(70, ' ') + "Find_String abc\r\n", {"", "ZELPOR.LOG", "", ""}},
      {"a value is cut at column 80", "Find_String " + std::string(80, 'v') + "\r\n",
       {"", "ZELPOR.LOG", std::string(68, 'v'), ""}},
      {"lines ending in LF alone, as Linux editors write them", "Find_String --- OLD\nReplace_String --- NEW\n",
       {"", "ZELPOR.LOG", "--- OLD", "--- NEW"}},
      {"an empty file", "", {"", "ZELPOR.LOG", "", ""}},
      {"text after a Ctrl-Z is not read", "Find_String a\r\n\x1AReplace_String b\r\n", {"", "ZELPOR.LOG", "a", ""}},
      {"CP437 bytes pass through", "Replace_String \xC4\xC4\xC4 Zelpor \xFE\r\n", {"", "ZELPOR.LOG", "", "\xC4\xC4\xC4 Zelpor \xFE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool found = false;
    EXPECT_EQ(Read(c.bytes, &found), c.expected);
    EXPECT_TRUE(found);
  }
}

TEST_F(ControlFileTest, MissingFileLeavesTheSettingsEmptyButTheLogPath) {
  RunSettings settings;
  EXPECT_FALSE(ReadControlFile(dos, settings, markers));
  EXPECT_EQ(Of(settings), (Settings{"", "ZELPOR.LOG", "", ""}));
  // No marker is lit, because Reading is lit only once the file is open.
  EXPECT_EQ(markers.Describe(), "");
}

TEST_F(ControlFileTest, FoundInAnyCaseAndReadingIsLitWhileItIsRead) {
  markers.Clear();
  // The name is in lower case while the program asks for ZELPOR.CTL, so the lookup must ignore
  // case.
  dir.Write("zelpor.ctl", "Find_String x\r\n");
  RunSettings settings;
  EXPECT_TRUE(ReadControlFile(dos, settings, markers));
  EXPECT_EQ(settings.find_string.ToString(), "x");
  EXPECT_EQ(markers.Describe(), "+Reading -Reading");
}

}  // namespace
}  // namespace zelpor
