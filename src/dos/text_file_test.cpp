/*
 * Runs TextFile against real files in a temporary directory, and against a fake host that collects
 * standard output and counts operations. Reading and appending are checked by tables of bytes
 * before and after, and wrong use by the number of the stop it causes. The buffer shows in what
 * the directory holds between writes: text appears there after 128 bytes, at a close or at a stop.
 */
#include "dos/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/fake_host.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::StopNumber;
using testing::TempDir;

// Declared in the order of need: the host works in the directory and DosFiles on the host.
class TextFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host{dir.path()};
  DosFiles dos{host};

  // Every line of the file as ReadLine gives it into a capacity of 80.
  std::vector<std::string> Lines(const std::string& bytes) {
    dir.Write("IN.TXT", bytes);
    TextFile file(dos);
    file.Name(Text("IN.TXT"));
    file.OpenRead();
    std::vector<std::string> lines;
    // AtEnd must come before each ReadLine, since a read at the end gives an empty line that looks
    // like a real one.
    while (!file.AtEnd()) {
      String80 line;
      file.ReadLine(line);
      lines.push_back(line.ToString());
    }
    file.Close();
    return lines;
  }
};

TEST_F(TextFileTest, ReadsLinesByTheirEnds) {
  using Lines_ = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    Lines_ expected;
  };
  const std::string long_line(100, 'L');
  // In "a", LF, CR, "b", CR, LF the LF ends "a", the CR alone ends an empty line, and the last
  // pair ends "b". In the buffer case the CR is byte 127, the last of the first piece, and its LF
  // arrives with the next.
  const Case cases[] = {
      {"CR LF ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR ends", "one\rtwo\r", {"one", "two"}},
      {"lone LF ends, as Linux editors write them", "one\ntwo\n", {"one", "two"}},
      {"CR then LF is one end, LF then CR two", "a\n\rb\r\n", {"a", "", "b"}},
      {"a long line gives its first 80 characters", long_line + "\r\nnext\r\n",
       {std::string(80, 'L'), "next"}},
      {"Ctrl-Z in the middle ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"last line without an end", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"a line across the 128-byte buffer", std::string(127, 'x') + "\r\nafter", {std::string(80, 'x'), "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.bytes), c.expected);
  }
}

TEST_F(TextFileTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // 202 bytes with the Ctrl-Z at byte 1, while the last 128 begin at byte 74, so it lies outside
  // the part that is searched.
  const std::string early = "A\x1A" + std::string(200, 'b');
  const Case cases[] = {
      {"trailing Ctrl-Z removed", "old\r\n\x1A", "old\r\nnew\r\n"},
      {"first Ctrl-Z of the tail wins", "old\x1Ax\x1A", "oldnew\r\n"},
      {"no Ctrl-Z", "old\r\n", "old\r\nnew\r\n"},
      {"Ctrl-Z before the last 128 bytes stays", early, early + "new\r\n"},
      {"empty file", "", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces what the case before left. The file is then opened by a name in lower case, which
    // must find this one.
    dir.Write("LOG.TXT", c.before);
    TextFile file(dos);
    file.Name(Text("log.txt"));
    file.OpenAppend();
    file.Write(Text("new"));
    file.EndLine();
    file.Close();
    // Appending adds no line end of its own: "old" cut at its Ctrl-Z runs straight into "new".
    EXPECT_EQ(dir.Read("LOG.TXT"), c.after);
  }
}

TEST_F(TextFileTest, WriteIntegerRightAlignsAndNeverShortens) {
  TextFile file(dos);
  file.Name(Text("OUT.TXT"));
  file.OpenCreate();
  // Width 3 puts two blanks before 5 and width 5 two before -12. Width 2 is too small for 65535
  // and -3 asks for nothing, so neither gets blanks or loses digits.
  for (auto [value, width] : {std::pair{5, 3}, {65535, 2}, {7, -3}, {-12, 5}, {0, 0}}) {
    file.WriteInteger(value, width);
    file.Write(Text("|"));
  }
  file.Close();
  EXPECT_EQ(dir.Read("OUT.TXT"), "  5|65535|7|  -12|0|");
}

TEST_F(TextFileTest, TextReachesTheFileIn128BytePiecesAndAtClose) {
  TextFile file(dos);
  file.Name(Text("OUT.TXT"));
  file.OpenCreate();
  file.Write(Text(std::string(127, 'a')));
  EXPECT_EQ(dir.Read("OUT.TXT"), "");
  // The "b" is byte 128 and sends the buffer out; the "c" waits there alone until Close, which
  // brings the file to 129 bytes.
  file.Write(Text("bc"));
  EXPECT_EQ(dir.Read("OUT.TXT"), std::string(127, 'a') + "b");
  file.Close();
  EXPECT_EQ(dir.Read("OUT.TXT").size(), 129u);
}

TEST_F(TextFileTest, AnEmptyNameIsStandardOutput) {
  TextFile file(dos);
  // No name was given, so this creates no file and takes the standard output.
  file.OpenCreate();
  file.Write(Text("report"));
  file.EndLine();
  file.Close();
  EXPECT_EQ(host.standard_output, "report\r\n");
  // Standard output is written in sequence, so appending searches for no old end and the text
  // simply follows.
  file.OpenAppend();  // the standard handle stayed open
  file.Write(Text("more"));
  file.Close();
  EXPECT_EQ(host.standard_output, "report\r\nmore");
}

TEST_F(TextFileTest, WritesAfterAFailureDoNothingAndTheCheckSeesTheFirst) {
  TextFile file(dos);
  // A Linux device that refuses every write as if the disk were full, hence 101 below.
  file.Name(Text("/dev/full"));
  file.OpenCreate();
  const int before = host.operations();
  file.Write(Text("first"));  // a device: passed on at once, and refused
  file.Write(Text("second"));
  file.EndLine();
  // Only the first write reaches the host; the second and the line end are turned away by the
  // pending error.
  EXPECT_EQ(host.operations() - before, 1);
  EXPECT_EQ(StopNumber([&] { dos.CheckIo(); }), 101);
}

TEST_F(TextFileTest, WrongUseGivesItsNumber) {
  dir.Write("IN.TXT", "x");
  dir.Write("RO.TXT", "x");
  dir.MakeReadOnly("RO.TXT");
  struct Case {
    const char* what;
    std::function<void(TextFile&)> action;
    int expected;
  };
  const Case cases[] = {
      {"missing file", [](TextFile& f) { f.Name(Text("NONE.TXT")); f.OpenRead(); }, 2},
      {"append to a missing file", [](TextFile& f) { f.Name(Text("NONE.TXT")); f.OpenAppend(); }, 2},
      {"create in a missing directory", [](TextFile& f) { f.Name(Text("NO\\X.TXT")); f.OpenCreate(); }, 3},
      {"create over a read-only file", [](TextFile& f) { f.Name(Text("RO.TXT")); f.OpenCreate(); }, 5},
      {"a read-only file can be read", [](TextFile& f) { f.Name(Text("RO.TXT")); f.OpenRead(); f.Close(); }, 0},
      {"close while not open", [](TextFile& f) { f.Close(); }, 103},
      {"read a file open for writing",
       [](TextFile& f) {
         f.Name(Text("OUT.TXT"));
         f.OpenCreate();
         // AtEnd checks itself, so the stop comes from this call.
         f.AtEnd();
       },
       104},
      {"write a file open for reading",
       [](TextFile& f) {
         f.Name(Text("IN.TXT"));
         f.OpenRead();
         // Write only leaves its error pending; the check in Close is what stops with 105.
         f.Write(Text("x"));
         f.Close();
       },
       105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile file(dos);
    // A case that expects 0 must run through without a stop.
    EXPECT_EQ(StopNumber([&] { c.action(file); }), c.expected);
  }
}

TEST_F(TextFileTest, TheStopPassesCollectedTextToTheFile) {
  TextFile file(dos);
  file.Name(Text("LOG.TXT"));
  file.OpenCreate();
  file.Write(Text("written before the stop"));
  EXPECT_EQ(dir.Read("LOG.TXT"), "");
  // The file is still open and its 23 characters are in the buffer. It has been registered since
  // OpenCreate, so the stop flushes it, and the number stays 100.
  EXPECT_EQ(StopNumber([&] { dos.RuntimeErrorStop(100); }), 100);
  EXPECT_EQ(dir.Read("LOG.TXT"), "written before the stop");
}

}  // namespace
}  // namespace zelpor
