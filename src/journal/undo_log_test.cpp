#include "journal/undo_log.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

namespace zelpor {
namespace {

class UndoLogTest : public testing::FilesAndMarkersTest {
 protected:
  TextBlock Block(const char* text) { return TextBlock{Text(text)}; }
};

TEST_F(UndoLogTest, EntriesReadBackAndACutLastEntryIsNotRead) {
  UndoHeader header;
  header.begin = LocalTime{2026, 12, 24, 3, 0, 5, 9};
  header.traffic.length = kTrafficRecordSize;
  header.traffic.record[7] = 42;
  UndoLog log(dos);
  log.Start(Text("ZELPOR.UND"), header);
  const TextBlock old_b = Block("old b"), new_b = Block("new b"), old_t = Block("old t"), new_t = Block("new t");
  MessageHeader first;
  first.message_number = -5;
  first.board_number = 7;
  log.SetMessage(first);
  const RecordChange two[] = {{9, &old_b, &new_b}, {10, &old_t, &new_t}};
  log.BeforeRewrite(two, 2);
  MessageHeader second;
  second.message_number = 6;
  log.SetMessage(second);
  const RecordChange one[] = {{3, &old_t, &new_t}};
  log.BeforeRewrite(one, 1);
  log.Close();

  // A kill while the last entry was written leaves it cut.
  const std::string whole = dir.Read("ZELPOR.UND");
  ASSERT_EQ(whole.size(), 3u * kUndoRecordSize);
  dir.Write("ZELPOR.UND", whole.substr(0, whole.size() - 100));
  RecordFile file(dos);
  file.Name(Text("ZELPOR.UND"));
  file.OpenRead(kUndoRecordSize);
  UndoHeader read;
  std::uint32_t entries = 0;
  ASSERT_TRUE(ReadUndoHeader(file, &read, &entries));
  EXPECT_EQ(entries, 1u) << "the cut entry is not counted";
  EXPECT_EQ(read.begin.minute, 5);
  EXPECT_EQ(read.traffic.length, kTrafficRecordSize);
  EXPECT_EQ(read.traffic.record[7], 42);
  UndoEntry entry;
  ASSERT_TRUE(ReadUndoEntry(file, 1, &entry));
  EXPECT_EQ(entry.message_number, -5);
  EXPECT_EQ(entry.board_number, 7);
  ASSERT_EQ(entry.count, 2);
  EXPECT_EQ(entry.record[0], 9);
  EXPECT_EQ(entry.record[1], 10);
  EXPECT_EQ(entry.before[0].ToString(), "old b");
  EXPECT_EQ(entry.after[1].ToString(), "new t");
  file.Close();
}

TEST_F(UndoLogTest, RecordsNowAgainstTheirEntry) {
  UndoEntry entry;
  entry.count = 2;
  entry.before[0] = Block("b0");
  entry.after[0] = Block("B0");
  entry.before[1] = Block("t0");
  entry.after[1] = Block("T0");
  struct Case {
    const char* why;
    const char* first;
    const char* second;
    RecordsNow expected;
  };
  const Case cases[] = {
      {"never written", "b0", "t0", RecordsNow::kAsBefore},
      {"as the run left them", "B0", "T0", RecordsNow::kAsWritten},
      {"the record before the last written, the last not", "B0", "t0", RecordsNow::kHalfWritten},
      {"a reply since", "B0", "another text", RecordsNow::kChangedSince},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TextBlock now[2] = {Block(c.first), Block(c.second)};
    EXPECT_EQ(CompareRecords(entry, now), c.expected);
  }
}

TEST_F(UndoLogTest, AnOldUndoLogIsKeptUntilTheFirstRewrite) {
  dir.Write("ZELPOR.UND", "the last run's undo log");
  UndoLog log(dos);
  log.Start(Text("ZELPOR.UND"), UndoHeader{});
  log.Close();
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's undo log") << "a run that rewrites nothing keeps it";
}

}  // namespace
}  // namespace zelpor
