/*
 * Runs the traffic report against files in a temporary directory and checks the report, the log
 * and the order of marker changes. One test leaves out either input file in turn, the other gives
 * both and looks at what was read into the fixture's config and table.
 */
#include "bookkeeping/traffic_report.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

class TrafficReportUnitTest : public testing::FilesAndMarkersTest {
 protected:
  BbsConfig config;
  TrafficTable table;

  void Report() {
    markers.Clear();
    RunLog log(dos);
    log.OpenRunLog(Text("ZELPOR.LOG"), markers);
    // Cleared again so that Describe shows only what the report itself does to the markers.
    markers.Clear();
    RecordFile traffic_file(dos);
    RecordFile config_file(dos);
    WriteTrafficReport(dos, {Text("R.TXT"), Text("TRAFFIC.BBS"), Text("CONFIG.BBS")}, {traffic_file, config_file},
                       config, table, log, markers);
    log.CloseRunLog();
  }
};

TEST_F(TrafficReportUnitTest, WithoutTrafficOrConfigOnlyTheRequestLineIsWritten) {
  for (const char* present : {"TRAFFIC.BBS", "CONFIG.BBS"}) {
    SCOPED_TRACE(present);
    ::unlink(dir.PathOf("TRAFFIC.BBS").c_str());
    ::unlink(dir.PathOf("CONFIG.BBS").c_str());
    ::unlink(dir.PathOf("ZELPOR.LOG").c_str());
    // The contents do not matter here: with the other file missing, neither is read.
    dir.Write(present, std::string(kConfigRecordSize, '\0'));
    Report();
    EXPECT_FALSE(dir.Exists("R.TXT"));
    EXPECT_EQ(testing::LastBlockBody(dir.Read("ZELPOR.LOG")),
              (std::vector<std::string>{" * Requested Traffic Report : R.TXT"}));
    EXPECT_EQ(markers.Describe(), "+Report -Reading");
  }
}

TEST_F(TrafficReportUnitTest, ReadsBothFilesAfreshIntoTheRunsRecords) {
  dir.Write("CONFIG.BBS", sample::ConfigRecord("Title", {{2, "Two"}}));
  std::string counters(kTrafficRecordSize, '\0');
  // Board 2 starts at byte 2 * (2 - 1) = 2, low byte first, so this sets its count to 9.
  counters[2] = 9;
  dir.Write("TRAFFIC.BBS", counters);
  table.counter[2] = 1;  // what the run held is not what is printed
  Report();
  EXPECT_EQ(table.counter[2], 9);
  EXPECT_EQ(TitleText(config).ToString(), "Title");
  EXPECT_NE(dir.Read("R.TXT").find("Two                   9\r\n"), std::string::npos);
  EXPECT_EQ(markers.Describe(), "+Report +Reading -Reading");
}

}  // namespace
}  // namespace zelpor
