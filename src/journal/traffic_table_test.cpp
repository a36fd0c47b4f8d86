/*
 * Checks the counter record's byte layout without a file, then loading, counting and resetting
 * against a test directory. The fixture's host traces file operations, so the tests can tell how
 * often the record was written as well as what the file holds at the end.
 */
#include "journal/traffic_table.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include <algorithm>

#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

TEST(TrafficTableTest, TheRecordIsLittleEndianBoardOneFirst) {
  TrafficTable table;
  table.counter[1] = 0x0102;
  table.counter[200] = 0xFFFE;
  const auto record = table.Encode();
  EXPECT_EQ(record[0], 0x02);
  EXPECT_EQ(record[1], 0x01);
  EXPECT_EQ(record[398], 0xFE);
  EXPECT_EQ(record[399], 0xFF);
  // Four of the 400 bytes are set and none of them is zero, so 396 must remain.
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), 396);
  TrafficTable decoded;
  decoded.Decode(record);
  EXPECT_EQ(decoded.counter, table.counter);
}

class TrafficCountersUnitTest : public testing::FilesAndMarkersTest {
 protected:
  TrafficCounters traffic{dos};

  // Counts writes over the whole trace, so the number also includes the one that creates the file.
  int Writes() const {
    return static_cast<int>(std::count(host.trace().begin(), host.trace().end(), "write TRAFFIC.BBS"));
  }
};

TEST_F(TrafficCountersUnitTest, EveryCountWritesTheWholeRecordOnce) {
  markers.Clear();
  LoadTrafficTable(traffic, Text("TRAFFIC.BBS"), markers);
  EXPECT_EQ(markers.Describe(), "+Reading +Process -Reading");
  EXPECT_EQ(Writes(), 1) << "a new file is written as 400 zero bytes";
  for (int i = 0; i < 3; ++i) CountMessage(traffic, 5);
  EXPECT_EQ(Writes(), 4);
  CountMessage(traffic, 0);
  CountMessage(traffic, 201);
  CountMessage(traffic, 255);
  EXPECT_EQ(Writes(), 4) << "a board without a counter changes nothing";
  // Set in the table only: CountMessage stores the raised counter in the record itself.
  traffic.table.counter[9] = 65535;
  CountMessage(traffic, 9);
  traffic.file.Close();
  std::string expected(kTrafficRecordSize, '\0');
  // Board 5 starts at byte 2 * (5 - 1) = 8. Board 9's bytes, 16 and 17, stay zero after the wrap.
  expected[8] = 3;
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), expected) << "65535 wrapped to 0";
}

TEST_F(TrafficCountersUnitTest, ResetEmptiesTheFileAndLightsReset) {
  // Longer than a record and without a zero byte, so old counters or a tail left past byte 400
  // would show.
  dir.Write("TRAFFIC.BBS", std::string(500, '\x7F'));
  markers.Clear();
  ResetTrafficTable(traffic, Text("TRAFFIC.BBS"), markers);
  EXPECT_EQ(markers.Describe(), "+Process +Reading +Reset -Reading -Reset");
  EXPECT_TRUE(traffic.TrafficFileOpen());
  traffic.file.Close();
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), std::string(kTrafficRecordSize, '\0'));
}

}  // namespace
}  // namespace zelpor
