// The sample base that the README's first command runs on.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>

#include "sample/sample_base.h"
#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

// The expected texts come from the builder still in memory, not from the disk, so the run can't
// influence what it is compared with. The test first tallies the outcomes in the log body, then
// walks the headers to find which messages changed, and last compares the two text files record by
// record.
TEST(SampleBaseTest, EveryOutcomeOccursAndOnlyTheTearLinesChange) {
  Scenario s;
  const sample::BaseBuilder base = sample::SampleBase();
  base.WriteTo(s.dir.PathOf("bbs"));
  s.dir.Write("ZELPOR.CTL", sample::SampleControlFile());
  const BinaryRun run = s.Run();
  ASSERT_EQ(run.exit_status, 0);
  std::map<std::string, int> outcomes;
  // The outcome is what follows the last " * ", and 3 skips that separator: " % MSG #42, Board #2
  // * Fido Chat * Normal Done." counts under "Normal Done.". Searching from the end steps over the
  // separator before the board name.
  for (const std::string& line : s.Body()) ++outcomes[line.substr(line.rfind(" * ") + 3)];
  for (const char* outcome : {"Normal Done.", "Normal-Shifted Done", "Complex Done.", "Complex-Shifted Done.",
                              "Processing Failed", "Message Was Deleted", "Tearline Was Not Found"}) {
    // An outcome that never occurred is created here with a count of 0, so it fails by name.
    EXPECT_GE(outcomes[outcome], 1) << outcome;
  }
  const std::string before = base.Texts();
  const std::string after = s.Texts();
  // Equal sizes let one offset address the same record in both texts below, so the test stops here
  // if they differ.
  ASSERT_EQ(after.size(), before.size());
  // Every record outside the last two of a rewritten message is byte-identical;
  // in a rewritten message, the text reads as before with the first
  // Find_String replaced by Replace_String, and nothing else of it changed.
  const std::string headers = base.Headers();
  const std::string find = sample::kSampleFindString;
  const std::string replace = sample::kSampleReplaceString;
  // One flag per text record, all false at first. The header loop sets those a rewrite may touch,
  // and the last loop holds every other record to its old bytes.
  std::vector<bool> may_change(before.size() / layout::kTextRecordSize, false);
  int rewritten = 0;
  for (std::size_t h = 0; h + layout::kHeaderSize <= headers.size(); h += layout::kHeaderSize) {
    // A message owns the records from first to first + count - 1: with first 4 and count 3 these
    // are 4, 5 and 6, and a rewrite may change only 5 and 6.
    const unsigned first = U16At(headers, h + layout::kFirstBlock);
    const unsigned count = U16At(headers, h + layout::kBlockCount);
    std::string old_text;
    std::string new_text;
    for (unsigned r = first; r < first + count; ++r) {
      old_text += sample::RecordText(before, static_cast<int>(r));
      new_text += sample::RecordText(after, static_cast<int>(r));
    }
    // An unchanged message leaves its flags false, so its records must also match in the bytes
    // past their length.
    if (old_text == new_text) continue;
    ++rewritten;
    SCOPED_TRACE("message of header " + std::to_string(h / layout::kHeaderSize));
    ASSERT_GE(count, 1u);
    std::string expected = old_text;
    // Only the first occurrence is replaced. If the old text lacks the string, find gives npos and
    // replace throws, so a message changed without cause fails the test.
    expected.replace(expected.find(find), find.size(), replace);
    EXPECT_EQ(new_text, expected);
    may_change[first + count - 1] = true;
    // Without this guard a message of one record would also release the record ahead of it, which
    // belongs to something else.
    if (count >= 2) may_change[first + count - 2] = true;
  }
  // This count is fixed by the contents of the sample base; the compare command in a later test
  // must report the same 7.
  EXPECT_EQ(rewritten, 7);
  for (std::size_t r = 0; r < may_change.size(); ++r) {
    const std::size_t at = r * layout::kTextRecordSize;
    // A record starts with its length byte. The cast keeps lengths above 127 from turning negative
    // and then into huge sizes.
    const std::size_t length = static_cast<unsigned char>(after[at]);
    if (may_change[r]) {
      // Past the new length the record keeps the bytes it held.
      EXPECT_EQ(after.substr(at + 1 + length, layout::kTextRecordSize - 1 - length),
                before.substr(at + 1 + length, layout::kTextRecordSize - 1 - length))
          << "record " << r;
    } else {
      EXPECT_EQ(after.substr(at, layout::kTextRecordSize), before.substr(at, layout::kTextRecordSize)) << "record " << r;
    }
  }
}

// Each case fills a fresh directory with files that hold "mine", runs the writer in it, and judges
// by the exit status, by whether a header file exists afterwards, and by whether the old files
// kept their contents.
TEST(SampleWriterTest, ABaseThatIsThereIsNotWrittenOverWithoutForce) {
  const std::string program = std::filesystem::path(ZELPOR_BINARY).parent_path() / "zelpor-sample";
  struct Case {
    const char* what;
    std::vector<std::string> there;  // files in the directory before
    std::vector<std::string> arguments;
    int status;
    // Whether bbs/MSGHDR.BBS exists after the run. It is separate from the status because --help
    // and --version succeed without writing.
    bool written;
  };
  // A control file or a single base file, whatever its letter case, is enough for a refusal, while
  // unrelated files such as bbs/readme are not.
  const Case cases[] = {
      {"an empty directory", {}, {"write", "."}, 0, true},
      {"a ZELPOR.CTL there", {"ZELPOR.CTL"}, {"write", "."}, 1, false},
      {"a base there, in lower case", {"bbs/msgtxt.bbs"}, {"write", "."}, 1, false},
      {"a base there, with --force", {"bbs/MSGTXT.BBS"}, {"write", "--force", "."}, 0, true},
      {"other files only", {"notes.txt", "bbs/readme"}, {"write", "."}, 0, true},
      {"--help", {}, {"--help"}, 0, false},
      {"--version", {}, {"--version"}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& file : c.there) dir.Write(file, "mine");
    ChildOptions options;
    options.arguments = c.arguments;
    // The child runs inside the scratch directory, so the "." in the arguments means that
    // directory.
    const ChildRun run = RunChild(program, dir.path(), options);
    EXPECT_EQ(run.exit_status, c.status) << run.standard_error;
    EXPECT_EQ(dir.Exists("bbs/MSGHDR.BBS"), c.written);
    for (const std::string& file : c.there) {
      // After a successful write the old files may have been replaced, as with --force, so their
      // contents are compared only when nothing was written.
      if (!c.written) {
        EXPECT_EQ(dir.Read(file), "mine") << file;
      }
    }
    if (c.status == 1) {
      EXPECT_NE(run.standard_error.find("nothing written"), std::string::npos);
    }
    // This picks --help and --version. The --force case is not caught, as its first argument is
    // "write". Every case needs a non-empty first argument for this test.
    if (c.arguments[0][0] == '-') {
      EXPECT_FALSE(run.standard_output.empty());
    }
  }
}

// What is wrong is said: a directory with no sample base to compare is an
// error, and a usage error names its fault before the usage.
TEST(SampleWriterTest, ItsErrorsSayWhatIsWrong) {
  const std::string program = std::filesystem::path(ZELPOR_BINARY).parent_path() / "zelpor-sample";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* said;  // the first line on standard error
  };
  // Status 1 stands for a directory that can't be compared, status 2 for a fault in the command
  // line itself.
  const Case cases[] = {
      {"compare, a directory that is not there", {"compare", "/nonexistent"}, 1,
       "zelpor-sample: /nonexistent/bbs/MSGHDR.BBS is missing: /nonexistent holds no sample base written by "
       "zelpor-sample write"},
      {"compare, a directory without a base", {"compare", "."}, 1,
       "zelpor-sample: ./bbs/MSGHDR.BBS is missing: . holds no sample base written by zelpor-sample write"},
      {"no words", {}, 2, "zelpor-sample: no command given"},
      {"an unknown command", {"show", "."}, 2, "zelpor-sample: unknown command show"},
      {"write without a directory", {"write"}, 2, "zelpor-sample: write needs a directory"},
      {"write with two words", {"write", "a", "b"}, 2, "zelpor-sample: write takes one directory, not 2 words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ChildOptions options;
    options.arguments = c.arguments;
    const ChildRun run = RunChild(program, dir.path(), options);
    EXPECT_EQ(run.exit_status, c.status);
    // Only the first line is compared, which leaves room for the usage after it. With no newline,
    // find gives npos and the whole output is taken.
    EXPECT_EQ(run.standard_error.substr(0, run.standard_error.find('\n')), c.said) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
  }
  // And compare after a write and a run says what changed, with 0.
  TempDir dir;
  ChildOptions write;
  write.arguments = {"write", "."};
  // Write and run must both succeed before compare has anything to report, hence the two
  // assertions in this order.
  ASSERT_EQ(RunChild(program, dir.path(), write).exit_status, 0);
  ASSERT_EQ(RunZelporBinary(dir.path()).exit_status, 0);
  ChildOptions compare;
  compare.arguments = {"compare", "."};
  const ChildRun run = RunChild(program, dir.path(), compare);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.standard_output.find("7 messages rewritten"), std::string::npos) << run.standard_output;
}

// The sample base is a whole Hudson base: beside the four files Zelpor reads,
// the indexes a message reader opens it with, consistent with MSGHDR.BBS, and
// headers whose strings a reader can show. A run changes none of them.
TEST(SampleWriterTest, TheSampleBaseIsAWholeHudsonBase) {
  const std::string program = std::filesystem::path(ZELPOR_BINARY).parent_path() / "zelpor-sample";
  TempDir dir;
  ChildOptions write;
  write.arguments = {"write", "."};
  ASSERT_EQ(RunChild(program, dir.path(), write).exit_status, 0);
  const std::string headers = dir.Read("bbs/MSGHDR.BBS");
  const std::string index = dir.Read("bbs/MSGIDX.BBS");
  const std::string to_index = dir.Read("bbs/MSGTOIDX.BBS");
  const std::string info = dir.Read("bbs/MSGINFO.BBS");
  // The header count sets the expected size of both indexes, since entry h of each describes
  // header h. These sizes are asserted because the loop reads at offsets derived from them.
  const std::size_t count = headers.size() / layout::kHeaderSize;
  ASSERT_EQ(headers.size() % layout::kHeaderSize, 0u);
  ASSERT_EQ(index.size(), count * layout::kIndexSize);
  ASSERT_EQ(to_index.size(), count * layout::kToIndexSize);
  ASSERT_EQ(info.size(), layout::kInfoSize);
  EXPECT_EQ(dir.Read("bbs/LASTREAD.BBS"), std::string(layout::kLastReadSize, '\0')) << "one user, nothing read yet";
  // Reads a string stored as a length byte followed by its characters. A length over the capacity
  // is reported, then cut to the capacity so that the field's neighbour isn't read as text.
  const auto text = [](const std::string& bytes, std::size_t at, std::size_t capacity) {
    const std::size_t length = static_cast<unsigned char>(bytes[at]);
    EXPECT_LE(length, capacity) << "a string at " << at;
    return bytes.substr(at + 1, std::min(length, capacity));
  };
  // The starting values are the opposite extremes, so the first live message replaces both.
  std::uint16_t lowest = 0xFFFF;
  std::uint16_t highest = 0;
  std::uint16_t live = 0;
  // 201 slots let boards 1 to 200 serve as indexes directly; slot 0 is not compared.
  std::vector<std::uint16_t> per_board(201, 0);
  int deleted_seen = 0;
  for (std::size_t h = 0; h < count; ++h) {
    SCOPED_TRACE("header " + std::to_string(h));
    const std::size_t at = h * layout::kHeaderSize;
    const std::uint16_t number = U16At(headers, at + layout::kMessageNumber);
    const auto board = static_cast<std::uint8_t>(headers[at + layout::kBoard]);
    const bool deleted = (static_cast<std::uint8_t>(headers[at + layout::kAttributes]) & kDeleted) != 0;
    EXPECT_EQ(text(headers, at + layout::kWhoTo, 35), "All");
    EXPECT_FALSE(text(headers, at + layout::kWhoFrom, 35).empty());
    EXPECT_FALSE(text(headers, at + layout::kSubject, 72).empty());
    EXPECT_EQ(text(headers, at + layout::kPostDate, 8).size(), 8u);
    EXPECT_EQ(text(headers, at + layout::kPostTime, 5).size(), 5u);
    // A deleted message has 0xFFFF in place of its number in the index, but its entry stays, so
    // later entries keep their positions.
    EXPECT_EQ(U16At(index, h * layout::kIndexSize), deleted ? 0xFFFF : number);
    EXPECT_EQ(static_cast<std::uint8_t>(index[h * layout::kIndexSize + 2]), board);
    EXPECT_EQ(text(to_index, h * layout::kToIndexSize, 35), deleted ? "* Deleted *" : "All");
    // Deleted messages are left out of the lowest and highest numbers and of both counts that
    // MSGINFO.BBS is checked against.
    if (deleted) {
      ++deleted_seen;
      continue;
    }
    lowest = std::min(lowest, number);
    highest = std::max(highest, number);
    ++live;
    ++per_board[board];
  }
  EXPECT_GT(deleted_seen, 0) << "the sample has a deleted message";
  EXPECT_EQ(U16At(info, 0), lowest);
  EXPECT_EQ(U16At(info, 2), highest);
  EXPECT_EQ(U16At(info, 4), live);
  // The board counts are 16-bit values after the three words checked above: board 1 is at offset
  // 6, board 2 at 8 and board 200 at 404.
  for (int board = 1; board <= 200; ++board) EXPECT_EQ(U16At(info, 6 + 2 * (board - 1)), per_board[board]) << board;
  ASSERT_EQ(RunZelporBinary(dir.path()).exit_status, 0);
  EXPECT_EQ(dir.Read("bbs/MSGIDX.BBS"), index);
  EXPECT_EQ(dir.Read("bbs/MSGTOIDX.BBS"), to_index);
  EXPECT_EQ(dir.Read("bbs/MSGINFO.BBS"), info);
  EXPECT_EQ(dir.Read("bbs/MSGHDR.BBS"), headers);
}

}  // namespace
}  // namespace zelpor::testing
