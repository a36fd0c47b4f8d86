/*
 * Checks the layout of the traffic record and the life of its file through a run. The file tests
 * follow the order the code needs: load or reset, make a missing file under the temporary name,
 * take the changes, then count. They compare the bytes on disk and the host's trace of file
 * operations, which shows how often and in what order the file was written.
 */
#include "bookkeeping/traffic_table.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include <algorithm>

#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

TEST(TrafficTableTest, TheRecordIsLittleEndianBoardOneFirst) {
  TrafficTable table;
  // The two bytes differ, so a swapped order would show.
  table.counter[1] = 0x0102;
  table.counter[200] = 0xFFFE;
  const auto record = table.Encode();
  EXPECT_EQ(record[0], 0x02);
  EXPECT_EQ(record[1], 0x01);
  EXPECT_EQ(record[398], 0xFE);
  EXPECT_EQ(record[399], 0xFF);
  // Two boards fill four nonzero bytes, which leaves 396 of the 400 at zero.
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), 396);
  TrafficTable decoded;
  decoded.Decode(record);
  EXPECT_EQ(decoded.counter, table.counter);
}

class TrafficCountersUnitTest : public testing::FilesAndMarkersTest {
 protected:
  TrafficCounters traffic{dos};

  // Matches the final name only, so the zeros written under the temporary name are not counted.
  int Writes() const {
    return static_cast<int>(std::count(host.trace().begin(), host.trace().end(), "write TRAFFIC.BBS"));
  }
};

TEST_F(TrafficCountersUnitTest, EveryCountWritesTheWholeRecordOnce) {
  markers.Clear();
  LoadTrafficTable(traffic, Text("TRAFFIC.BBS"), Text("TRAFFIC.$$$"), markers);
  EXPECT_EQ(markers.Describe(), "+Reading +Process -Reading");
  EXPECT_FALSE(dir.Exists("TRAFFIC.$$$")) << "the load makes nothing";
  MakeTrafficFile(traffic);
  EXPECT_FALSE(dir.Exists("TRAFFIC.BBS")) << "a new file takes its name only after the undo log is safe";
  EXPECT_EQ(dir.Read("TRAFFIC.$$$"), std::string(kTrafficRecordSize, '\0')) << "written whole, as 400 zero bytes";
  TakeTrafficChanges(traffic);
  EXPECT_FALSE(dir.Exists("TRAFFIC.$$$"));
  for (int i = 0; i < 3; ++i) CountMessage(traffic, 5);
  EXPECT_EQ(Writes(), 3);
  CountMessage(traffic, 0);
  CountMessage(traffic, 201);
  CountMessage(traffic, 255);
  EXPECT_EQ(Writes(), 3) << "a board without a counter changes nothing";
  // Changed in memory only; the next count wraps it to 0 and stores that in bytes 16 and 17.
  traffic.table.counter[9] = 65535;
  CountMessage(traffic, 9);
  traffic.file.Close();
  std::string expected(kTrafficRecordSize, '\0');
  // Board 5 has its low byte at 2 * (5 - 1) = 8.
  expected[8] = 3;
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), expected) << "65535 wrapped to 0";
}

TEST_F(TrafficCountersUnitTest, ResetZeroesTheFileWithoutEverMakingItShort) {
  // A 400-byte record with 100 bytes after it, all nonzero, so both the zeroing and the cut can be
  // seen.
  dir.Write("TRAFFIC.BBS", std::string(500, '\x7F'));
  markers.Clear();
  ResetTrafficTable(traffic, Text("TRAFFIC.BBS"), Text("TRAFFIC.$$$"), markers);
  EXPECT_EQ(markers.Describe(), "+Process +Reading +Reset -Reading -Reset");
  EXPECT_TRUE(traffic.TrafficFileOpen());
  EXPECT_EQ(traffic.before.length, kTrafficRecordSize);
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), std::string(500, '\x7F')) << "nothing changes before the undo log is safe";
  TakeTrafficChanges(traffic);
  traffic.file.Close();
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), std::string(kTrafficRecordSize, '\0'));
  const auto& trace = host.trace();
  // The reset works through the file already open, without a temporary file or a rename.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "open TRAFFIC.BBS"), 1) << "never made anew";
  EXPECT_LT(std::find(trace.begin(), trace.end(), "write TRAFFIC.BBS"),
            std::find(trace.begin(), trace.end(), "truncate TRAFFIC.BBS"))
      << "the zeros go in before the tail goes";
}

}  // namespace
}  // namespace zelpor
