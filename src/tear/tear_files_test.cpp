// The two tearing methods on a real MSGTXT.BBS: what they read and write.
#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include <algorithm>

#include "msgbase/message_base.h"
#include "sample/base_builder.h"
#include "tear/tear_complex.h"
#include "tear/tear_normal.h"
#include "testing/fake_host.h"
#include "testing/stop_catcher.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using sample::TextRecord;

const std::string kF = "--- OLD";
const std::string kR = "--- NEW 2.0";
std::string Fill(std::size_t n) { return std::string(n, 'f'); }

// Puts a message behind a record of another message and runs the two rewrites on it. The host
// lives as long as the test, so its trace and write list keep growing over the rounds of a table;
// the tests compare against counts taken beforehand.
class TearFilesTest : public testing::FilesAndMarkersTest {
 protected:
  RecordFile texts{dos};
  TextRecordFile text_records{dos, texts};
  std::string before;

  // Writes MSGTXT.BBS with one record of "other" text in front and opens it.
  MessageHeader Message(const std::vector<std::string>& records) {
    // Record 0 holds the configured text as well, so a rewrite that strayed below the message
    // would find something to replace there.
    std::string file = TextRecord("another message: --- OLD\r");
    for (const std::string& record : records) file += TextRecord(record);
    dir.Write("MSGTXT.BBS", file);
    before = file;
    texts.Name(Text("MSGTXT.BBS"));
    texts.Open(kTextRecordSize);
    MessageHeader header;
    header.first_block = 1;
    header.block_count = static_cast<std::uint16_t>(records.size());
    return header;
  }

  TearContext Context() { return TearContext{dos, text_records, markers, Text(kF), Text(kR)}; }

  // As the run driver does: the boundary rewrite only when the first did not rewrite.
  RewriteOutcome Rewrite(const MessageHeader& header) {
    // Not done also covers a text that was found but whose result was too long, so the boundary
    // rewrite is tried in that case too.
    const RewriteOutcome normal = TearNormal(header, Context());
    return normal.done ? normal : TearComplex(header, Context());
  }

  int Count(const std::string& what) const {
    return static_cast<int>(std::count(host.trace().begin(), host.trace().end(), what));
  }
  std::string After() const { return dir.Read("MSGTXT.BBS"); }
};

TEST_F(TearFilesTest, ReadsAndWritesOnEachPath) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    bool done;
    bool shifted;
    int reads;
    int writes;
  };
  // The read counts add up over both methods. With F in neither of three records, TearNormal reads
  // the last and the one before it, then TearComplex reads both afresh: 4. With two records
  // TearNormal stops after one read, which gives 3. With F in the middle record TearNormal reads
  // the last record twice and finishes alone, also 3.
  const Case cases[] = {
      {"one record, F there", {"x\r--- OLD\r"}, true, false, 1, 1},
      {"one record, F not there", {"x\r"}, false, false, 1, 0},
      {"two records, F only early in the first", {"--- OLD" + Fill(248), "end\r"}, false, false, 3, 0},
      {"three records, F in the middle one", {Fill(255), "x--- OLD" + Fill(50), "end\r"}, true, true, 3, 2},
      {"three records, F in neither", {Fill(255), Fill(255), "end\r"}, false, false, 4, 0},
      {"two records across the boundary", {Fill(250) + "--- O", "LD\r * Origin: x\r"}, true, false, 3, 2},
      {"the last record would grow past 255", {Fill(255), "--- OLD" + Fill(245)}, false, false, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageHeader header = Message(c.records);
    const int reads = Count("read MSGTXT.BBS");
    const int writes = Count("write MSGTXT.BBS");
    const std::size_t writes_before = host.writes().size();
    const RewriteOutcome outcome = Rewrite(header);
    EXPECT_EQ(outcome.done, c.done);
    EXPECT_EQ(outcome.shifted, c.shifted);
    EXPECT_EQ(Count("read MSGTXT.BBS") - reads, c.reads);
    EXPECT_EQ(Count("write MSGTXT.BBS") - writes, c.writes);
    // The record before the last is written first, then the last record.
    const std::uint16_t last = LastBlock(header);
    std::vector<testing::FakeHost::FileWrite> expected;
    // Counts down so that the lower record comes first: with last = 3 and two writes, i is 1 and
    // then 0, giving the offsets of records 2 and 3. With no writes the list stays empty.
    for (int i = c.writes - 1; i >= 0; --i)
      expected.push_back({"MSGTXT.BBS", static_cast<std::uint64_t>(last - i) * kTextRecordSize});
    EXPECT_EQ(std::vector<testing::FakeHost::FileWrite>(host.writes().begin() + static_cast<std::ptrdiff_t>(writes_before),
                                                         host.writes().end()),
              expected);
    EXPECT_EQ(After().substr(0, 256), before.substr(0, 256)) << "another message's record is untouched";
    if (!c.done) {
      EXPECT_EQ(After(), before);
    }
    // The next round writes the file anew and opens it through the same object.
    texts.Close();
  }
}

TEST_F(TearFilesTest, OnlyTheLastTwoRecordsChange) {
  // The message fills records 1 to 4. Its first record holds F too but is never looked at; the F
  // in record 3 is taken, and the 50 characters after it move into record 4.
  const MessageHeader header = Message({"--- OLD" + Fill(248), Fill(255), "x--- OLD" + Fill(50), "end\r"});
  ASSERT_TRUE(Rewrite(header).done);
  const std::string after = After();
  EXPECT_EQ(after.substr(0, 3 * 256), before.substr(0, 3 * 256));
  EXPECT_EQ(sample::RecordText(after, 3), "x");
  EXPECT_EQ(sample::RecordText(after, 4), kR + Fill(50) + "end\r");
  // The bytes after each new length keep what the record held.
  EXPECT_EQ(after.substr(3 * 256 + 2, 254), before.substr(3 * 256 + 2, 254));
  // The new text has 11 + 50 + 4 = 65 characters; with the length byte that makes 66, and 190 of
  // the 256 bytes remain.
  EXPECT_EQ(after.substr(4 * 256 + 66, 190), before.substr(4 * 256 + 66, 190));
}

TEST_F(TearFilesTest, NoRecordIsReadForAMessageWithoutText) {
  MessageHeader header = Message({"--- OLD\r"});
  // Both methods must check the count before they read, since such a header has no last record.
  header.block_count = 0;
  EXPECT_FALSE(Rewrite(header).done);
  EXPECT_EQ(Count("read MSGTXT.BBS"), 0);
}

TEST_F(TearFilesTest, ARunOfRecordsPastRecord65535IsNotTouched) {
  // The last record would wrap to record 0, which holds another message's
  // text with the configured text in it.
  MessageHeader header = Message({"x"});
  // 65535 + 2 - 1 is 65536, which becomes 0 in 16 bits.
  header.first_block = 65535;
  header.block_count = 2;
  EXPECT_FALSE(Rewrite(header).done);
  EXPECT_EQ(Count("read MSGTXT.BBS"), 0);
  EXPECT_EQ(After(), before);
  // The upper limit itself is allowed, so here the rewrite gets as far as a read.
  header.first_block = 65534;  // records 65534 and 65535 are within the format
  header.block_count = 2;
  EXPECT_EQ(testing::StopNumber([&] { Rewrite(header); }), 100) << "read, and past the end of this file";
}

TEST_F(TearFilesTest, AFailedSecondWritePutsTheFirstRecordBack) {
  for (testing::Fault fault : {testing::Fault::kIoError, testing::Fault::kDiskFull}) {
    const MessageHeader header = Message({Fill(255), "x--- OLD" + Fill(50), "end\r"});
    const int second_write = host.operations() + 3 + 2;  // three reads, the first write, then this
    host.FailAt(second_write, fault);
    const int stopped = testing::StopNumber([&] { Rewrite(header); });
    EXPECT_EQ(stopped, fault == testing::Fault::kIoError ? 160 : 101);
    // Operations are numbered from 1 but the trace is indexed from 0. The check makes sure that
    // the fault hit a write, so that the counts above still match the rewrite's order of work.
    EXPECT_EQ(host.trace()[static_cast<std::size_t>(second_write - 1)], "write MSGTXT.BBS");
    EXPECT_EQ(After(), before) << "the message is wholly as it was";
    // Operation numbers start at 1, so 0 matches none and the next round can set up its file.
    host.FailAt(0, fault);
    texts.Close();
  }
}

TEST_F(TearFilesTest, ABreakBetweenTheTwoWritesWaitsForTheSecond) {
  const MessageHeader header = Message({Fill(250) + "--- O", "LD\r * Origin: x\r"});
  host.BreakAt(host.operations() + 2 + 2);  // two reads, then the second write
  // The break arrives during the rewrite, yet Rewrite must return with done set; the stop comes
  // from the CheckIo after it. Were the break acted on between the writes, the message would have
  // lost its tear line.
  const int stopped = testing::StopNumber([&] {
    EXPECT_TRUE(Rewrite(header).done);
    dos.CheckIo();
  });
  EXPECT_EQ(stopped, 255);
  EXPECT_EQ(sample::RecordText(After(), 1), Fill(250));
  EXPECT_EQ(sample::RecordText(After(), 2), kR + "\r * Origin: x\r");
}

}  // namespace
}  // namespace zelpor
