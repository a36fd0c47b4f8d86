/*
 * Prints the named boards' message counts as a table, but only when the traffic file and the
 * configuration file both exist. The configuration gives the title and board names, the traffic
 * record the counts. Both are read before the report is created, and they replace what the
 * caller's config and table held.
 */
#include "bookkeeping/traffic_report.h"

#include "dos/text_file.h"

namespace zelpor {
namespace {

constexpr char kRule[] = "-------------------------------------------------------------------------------";
// sizeof counts the closing zero byte, hence the minus one.
static_assert(sizeof kRule - 1 == 79 && sizeof kReportFirstLine - 1 == 79 && sizeof kReportColumns - 1 == 79);

// Name and count share a cell: 3 * 23 columns plus two gaps of 5 make 79, the width of the rule.
constexpr int kCellWidth = 23;
constexpr int kCellsPerLine = 3;

void WriteLine(DosFiles& dos, TextFile& report, Text text) {
  report.Write(text);
  report.EndLine();
  dos.CheckIo();
}

}  // namespace

void WriteTrafficReport(DosFiles& dos, const TrafficReportInputs& inputs, const TrafficReportFiles& files,
                        BbsConfig& config, TrafficTable& table, RunLog& log, StepMarkers& markers) {
  markers.LightMarker(PanelMarker::kReport);
  log.WriteLogLine(Concat(Text(" * Requested Traffic Report : "), inputs.report_file_name));
  TextFile report(dos);
  report.Name(inputs.report_file_name);
  if (dos.FileExists(inputs.traffic_path) && dos.FileExists(inputs.config_path)) {
    markers.LightMarker(PanelMarker::kReading);
    RecordFile& traffic_file = files.traffic;
    RecordFile& config_file = files.config;
    traffic_file.Name(inputs.traffic_path);
    traffic_file.Open(kTrafficRecordSize);
    ReadBbsConfig(config_file, inputs.config_path, config, ConfigRead::kAsTheRun);
    std::array<std::uint8_t, kTrafficRecordSize> record;
    traffic_file.Seek(0);
    traffic_file.Read(record.data());
    table.Decode(record);

    report.OpenCreate();
    WriteLine(dos, report, Text(kReportFirstLine));
    WriteLine(dos, report, TitleText(config));
    WriteLine(dos, report, Text(kRule));
    WriteLine(dos, report, Text(kReportColumns));
    WriteLine(dos, report, Text(kRule));
    int cells = 0;
    // Kept to 16 bits like the counters, so 40000 + 30000 is printed as 4464.
    std::uint16_t total = 0;
    for (int board = 1; board <= kBoardCount; ++board) {
      const Text name = BoardName(config, board);
      // Skipped before it is counted, so an unnamed board leaves no gap in the line and adds
      // nothing to the total.
      if (name.Length() == 0) continue;
      ++cells;
      if (cells > 1) report.Write(Text("     "));
      report.Write(name);
      // The count is right-aligned in what the name leaves: "Two" leaves 20 columns, so a 9
      // follows 19 spaces.
      report.WriteInteger(table.counter[static_cast<std::size_t>(board)], kCellWidth - name.Length());
      if (cells == kCellsPerLine) {
        report.EndLine();
        cells = 0;
      }
      dos.CheckIo();
      total = static_cast<std::uint16_t>(total + table.counter[static_cast<std::size_t>(board)]);
    }
    // A last line of one or two cells still needs its end; after a full line cells is 0 and no
    // blank line appears.
    if (cells > 0) {
      report.EndLine();
      dos.CheckIo();
    }
    WriteLine(dos, report, Text(kRule));
    report.Write(Text("Processed "));
    report.Write(FromInteger(total, 0));
    WriteLine(dos, report, Text(" Messages"));
    report.Close();
  }
  // Cleared on both paths, even when the marker was not lit here.
  markers.ClearMarker(PanelMarker::kReading);
}

}  // namespace zelpor
