// Everything one run needs, from the first step to the last. The run driver
// creates it and hands each part the pieces it works on.
#pragma once

#include <cstdint>
#include <string>

#include "bookkeeping/run_log.h"
#include "bookkeeping/traffic_table.h"
#include "journal/known_rewrites.h"
#include "journal/undo_journal.h"
#include "msgbase/message_base.h"
#include "run/command_line.h"
#include "run/control_file.h"
#include "run/run_observer.h"

namespace zelpor {

struct RunContext {
  explicit RunContext(DosFiles& files)
      : dos(files), base(files), traffic(files), report_traffic(files), log(files), known(files) {}

  DosFiles& dos;
  Command command;
  RunSettings settings;
  bool control_file_found = false;

  String80 config_path;
  String80 header_path;
  String80 text_path;
  String80 echomail_path;
  String80 traffic_path;
  String80 undo_path;  // ZELPOR.UND, beside TRAFFIC.BBS
  // The names ZELPOR.UND and TRAFFIC.BBS are made under before they are whole.
  String80 undo_temporary_path;
  String80 traffic_temporary_path;
  // The files an undo log puts back, and the log itself.
  UndoFiles undo_files() const {
    return {undo_path, text_path, header_path, traffic_path, traffic_temporary_path, echomail_path, undo_temporary_path};
  }

  bool config_found = false;
  bool echomail_found = false;
  bool header_found = false;
  bool text_found = false;

  MessageBase base;
  BbsConfig config;
  EchomailList list;
  std::uint16_t entry_count = 0;
  MessageHeader current;
  // Of the listed messages selected for rewriting: how many, and how many
  // of them the run could not rewrite.
  std::uint32_t selected = 0;
  std::uint32_t failed = 0;
  bool message_loop_ran = false;

  TrafficCounters traffic;
  // The report reads TRAFFIC.BBS through an object of its own, and CONFIG.BBS
  // through the base's, which no run that reports has opened.
  RecordFile report_traffic;
  RunLog log;
  // The run goes over a host that keeps every write in memory (the
  // preview): so do its undo log's entries.
  bool undo_entries_in_memory = false;
  // What --undo did, in one line for standard output; empty when it had
  // nothing to undo, or refused the undo log it found.
  std::string undo_summary;
  bool undo_log_found = false;
  // What --undo ends with: 0 when it put back everything its undo log names.
  int undo_status = 0;
  // What the last complete run rewrote.
  KnownRewrites known;
  // Who watches the run (the preview), or null.
  RunObserver* observer = nullptr;
};

}  // namespace zelpor
