// Everything one run needs, from the first step to the last, in the parts
// its steps work on. The run driver creates it and hands each step the
// parts it reads or changes.
#pragma once

#include <cstdint>
#include <string>

#include "bookkeeping/run_log.h"
#include "bookkeeping/traffic_table.h"
#include "journal/known_rewrites.h"
#include "msgbase/base_files.h"
#include "msgbase/message_base.h"
#include "run/command_line.h"
#include "run/control_file.h"
#include "run/run_observer.h"

namespace zelpor {

// What the run was asked to do: its command line and ZELPOR.CTL.
struct RunRequest {
  Command command;
  RunSettings settings;
  bool control_file_found = false;
};

// Which of the base's files the run found.
struct FilesFound {
  bool config = false;
  bool echomail = false;
  bool headers = false;
  bool texts = false;
  bool All() const { return config && echomail && headers && texts; }
};

// The base as the run opened it: its files, CONFIG.BBS's record and the list.
struct OpenedBase {
  explicit OpenedBase(DosFiles& dos) : open_files(dos) {}
  FilesFound found;
  MessageBase open_files;  // the base's files as the run opened them
  BbsConfig config;
  EchomailList list;
  std::uint16_t entry_count = 0;
};

// What the run's plan made of the listed messages: whether it went over
// them, how many it selected for rewriting, and how many of those it could
// not rewrite.
struct PlanCounts {
  bool ran = false;
  std::uint32_t selected = 0;
  std::uint32_t failed = 0;
};

// What --undo did.
struct UndoOutcome {
  bool log_found = false;
  // 0 when it put back everything its undo log names.
  int status = 0;
  // In one line for standard output; empty when it had nothing to undo, or
  // refused the undo log it found.
  std::string summary;
};

struct RunContext {
  explicit RunContext(DosFiles& host_files)
      : dos(host_files), base(host_files), traffic(host_files), report_traffic(host_files), log(host_files),
        known(host_files) {}

  DosFiles& dos;
  RunRequest request;
  BaseFiles files;
  OpenedBase base;
  PlanCounts counts;
  TrafficCounters traffic;
  // The report reads TRAFFIC.BBS through an object of its own, and CONFIG.BBS
  // through the base's, which no run that reports has opened.
  RecordFile report_traffic;
  RunLog log;
  // What the last complete run rewrote.
  KnownRewrites known;
  UndoOutcome undo;
  // The run goes over a host that keeps every write in memory (the
  // preview): so do its undo log's entries.
  bool undo_entries_in_memory = false;
  // Who watches the run (the preview), or null.
  RunObserver* observer = nullptr;
};

}  // namespace zelpor
