// The traffic report: every named board with its counter, three to a line,
// and the total. Asked for with REPORT in a run that finds no echomail list.
#pragma once

#include "bookkeeping/run_log.h"
#include "bookkeeping/traffic_table.h"
#include "msgbase/bbs_config.h"
#include "screen/step_markers.h"

namespace zelpor {

struct TrafficReportInputs {
  Text report_file_name;  // empty: the standard output
  Text traffic_path;
  Text config_path;
};

// The file objects the report reads through. It closes neither: like
// CONFIG.BBS, they are released when the run ends.
struct TrafficReportFiles {
  RecordFile& traffic;
  RecordFile& config;
};

// Writes the request line to the log, then, when TRAFFIC.BBS and CONFIG.BBS
// both exist, reads both afresh and writes the report. The reads land in the
// run's configuration and counters.
void WriteTrafficReport(DosFiles& dos, const TrafficReportInputs& inputs, const TrafficReportFiles& files,
                        BbsConfig& config, TrafficTable& table, RunLog& log, StepMarkers& markers);

inline constexpr char kReportFirstLine[] =
    "Zelpor v1.06/t                                                   Traffic Report";
inline constexpr char kReportColumns[] =
    "Board Name         Msgs     Board Name          Msgs    Board Name         Msgs";

}  // namespace zelpor
