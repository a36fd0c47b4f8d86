#include "run/run_driver.h"

#include <memory>
#include <stdexcept>

#include "bookkeeping/traffic_report.h"
#include "journal/planned_texts.h"
#include "journal/run_transaction.h"
#include "journal/undo_journal.h"
#include "msgbase/message_selection.h"
#include "run/base_lock.h"
#include "run/options.h"
#include "run/run_context.h"
#include "run/run_warnings.h"
#include "run/undo_command.h"
#include "screen/status_panel.h"
#include "screen/terminal_presenter.h"
#include "tear/rewrite_guard.h"
#include "tear/tear_complex.h"
#include "tear/tear_normal.h"

namespace zelpor {
namespace {

// One listed message as the plan left it, for its log line and its count.
struct PlannedMessage {
  std::int16_t message_number;
  std::uint8_t board_number;
  MessageOutcome outcome;
  bool counted;
  std::uint32_t entry;  // its rewrite in the undo log, or 0 (also for a message counted only)
};

MessageOutcome HandleMessage(RunContext& run, StepMarkers& markers, PlannedTexts& texts, std::uint16_t header_record,
                             Selection selection) {
  if (selection == Selection::kDeleted) return MessageOutcome::kMessageDeleted;
  if (selection == Selection::kUnmarked) return MessageOutcome::kTearlineNotFound;
  const TearContext tear{run.dos, texts, markers, run.settings.find_string, run.settings.replace_string};
  if (run.known.WroteExactly(header_record, run.current, texts) || MessageRewrittenBefore(run.current, tear))
    return MessageOutcome::kAlreadyRewritten;
  RewriteOutcome outcome = TearNormal(run.current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kNormalShiftedDone : MessageOutcome::kNormalDone;
  outcome = TearComplex(run.current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kComplexShiftedDone : MessageOutcome::kComplexDone;
  return MessageOutcome::kProcessingFailed;
}

// The rewrites are planned first, every one into the undo log, and nothing of
// the base is written.
// headers_crc takes in each header as it is read.
void PlanMessages(RunContext& run, StepMarkers& markers, UndoPlan& undo, std::uint32_t list_crc,
                  std::vector<PlannedMessage>& plan, std::uint32_t& headers_crc) {
  PlannedTexts texts(run.base.texts, undo);
  plan.reserve(run.entry_count);
  undo.Reserve(run.entry_count);
  for (std::uint32_t i = 0; i < run.entry_count; ++i) {
    const std::uint16_t header_record = run.list.entries[i];
    run.current = ReadHeader(run.base.headers, header_record, &headers_crc);
    texts.SetMessage(run.current, header_record);
    const Selection selection = SelectMessage(run.current, markers);
    const MessageOutcome outcome = HandleMessage(run, markers, texts, header_record, selection);
    if (selection == Selection::kRewrite) ++run.selected;
    if (outcome == MessageOutcome::kProcessingFailed) ++run.failed;
    // The run that rewrote a message counted it, and so did the last run
    // over this same list that could not rewrite it.
    const bool counted_before = selection == Selection::kRewrite && outcome == MessageOutcome::kProcessingFailed &&
                                run.known.CountedUnrewritten(i, header_record, run.current, list_crc);
    const bool counted = selection == Selection::kRewrite && outcome != MessageOutcome::kAlreadyRewritten &&
                         !counted_before;
    const std::uint32_t rewrite = texts.last_entry();
    if (counted && rewrite == 0) texts.NoteCounted();
    // A RESET writes a new undo log in any case: what the last one knew of
    // this message's count goes on in it.
    if (counted_before && rewrite == 0 && run.command.mode == RunMode::kReset) texts.NoteCountedBefore();
    plan.push_back({run.current.message_number, run.current.board_number, outcome, counted, rewrite});
  }
}

// With the undo log on the disk: each message's records, its log line and
// its count, in the order of the list, as a run without an undo log would
// write them.
void WritePlan(RunContext& run, RunTransaction& transaction, const std::vector<PlannedMessage>& plan) {
  transaction.Apply();
  for (std::uint32_t index = 0; index < plan.size(); ++index) {
    const PlannedMessage& message = plan[index];
    const UndoEntry* entry = message.entry != 0 ? &transaction.WriteRewrite(message.entry) : nullptr;
    run.log.WriteMessageLine(message.message_number, message.board_number, BoardName(run.config, message.board_number),
                             message.outcome);
    if (run.observer != nullptr)
      run.observer->MessageWritten({index, run.list.entries[index], message.outcome, message.counted, entry},
                                   run.base.headers, transaction.texts());
    if (message.counted) transaction.Count(message.board_number);
  }
  transaction.Complete();
}

void BuildPaths(RunContext& run) {
  run.config_path = BaseFileName(run.settings, "CONFIG.BBS");
  run.header_path = BaseFileName(run.settings, "MSGHDR.BBS");
  run.text_path = BaseFileName(run.settings, "MSGTXT.BBS");
  run.echomail_path = BaseFileName(run.settings, "ECHOMAIL.BBS");
  run.traffic_path = BaseFileName(run.settings, "TRAFFIC.BBS");
  run.undo_path = BaseFileName(run.settings, "ZELPOR.UND");
  run.undo_temporary_path = BaseFileName(run.settings, "ZELPOR.$$$");
  run.traffic_temporary_path = BaseFileName(run.settings, "TRAFFIC.$$$");
}

[[noreturn]] void RefuseName(RunContext& run, const char* what, Text name, Text file) {
  run.dos.StopWithReason(dos_error::kAccessDenied, std::string(what) + " " + run.dos.ForPerson(name.ToString()) +
                                                       " is " + run.dos.ForPerson(file.ToString()) +
                                                       ", which the run uses: refused (error 5)");
}

// The log and the report are never written over a file the run reads or
// keeps: a LogFile_Path or a report name that reaches one (in any spelling,
// through any link) stops the run before anything is written.
void RefuseFilesInUse(RunContext& run) {
  const Text in_use[] = {Text("ZELPOR.CTL"),     run.config_path,          run.header_path,
                         run.text_path,         run.echomail_path,        run.traffic_path,
                         run.undo_path,         run.undo_temporary_path,  run.traffic_temporary_path};
  const Text log = run.settings.logfile_path;
  const Text report = run.command.report_file_name;
  const bool reports = run.command.mode == RunMode::kReport && report.Length() > 0;
  const FileIdentity log_file = run.dos.Identify(log);
  const FileIdentity report_file = reports ? run.dos.Identify(report) : FileIdentity{};
  for (Text file : in_use) {
    const FileIdentity used = run.dos.Identify(file);
    if (SameIdentity(log_file, used)) RefuseName(run, "LogFile_Path", log, file);
    if (reports && SameIdentity(report_file, used)) RefuseName(run, "the report", report, file);
  }
  if (reports && SameIdentity(report_file, log_file)) RefuseName(run, "the report", report, log);
}

// Tests and opens the base and plans its messages, with the stops held: a
// stop here (a header past the end of MSGHDR.BBS, a short MSGTXT.BBS, a
// break) answers true, and the plan then holds the messages ahead of it,
// which the run still writes, logs and counts before it stops.
bool OpenAndPlan(RunContext& run, StepMarkers& markers, RunTransaction& transaction,
                 std::vector<PlannedMessage>& plan) {
  const StopHolding held(run.dos, true);
  // The headers of the list as the plan read them, up to a stop, tell the
  // base the undo log was made from.
  std::uint32_t headers_crc = 0;
  const auto note_headers = [&] {
    if (run.message_loop_ran) transaction.plan().SetListedHeaders(run.entry_count, headers_crc);
  };
  try {
    run.config_found = run.dos.FileExists(run.config_path);
    run.echomail_found = run.dos.FileExists(run.echomail_path);
    run.header_found = run.dos.FileExists(run.header_path);
    run.text_found = run.dos.FileExists(run.text_path);
    if (run.config_found && run.echomail_found && run.header_found && run.text_found) {
      const MessageBasePaths paths{run.config_path, run.header_path, run.text_path, run.echomail_path};
      run.entry_count = OpenMessageBase(run.base, paths, run.config, run.list);
      const std::uint32_t list_crc = ListCrc(run.list.entries.data(), run.entry_count);
      transaction.plan().SetList(list_crc);
      if (run.entry_count > 0 && !run.settings.replace_string.Empty() && !run.settings.find_string.Empty()) {
        run.message_loop_ran = true;
        PlanMessages(run, markers, transaction.plan(), list_crc, plan, headers_crc);
      }
    }
  } catch (const HeldStop&) {
    note_headers();
    return true;
  }
  note_headers();
  return false;
}

// The undo log made safe, then the plan written: only a run that changes the
// base replaces the last undo log.
void CommitAndWritePlan(RunContext& run, RunTransaction& transaction, const std::vector<PlannedMessage>& plan) {
  transaction.Commit();
  WritePlan(run, transaction, plan);
}

void WorkWithControlFile(RunContext& run, StepMarkers& markers) {
  run.entry_count = 0;
  RepairLastRun(run, markers);
  RunTransaction transaction(run.dos, run.base.texts, run.traffic, run.known);
  if (run.undo_entries_in_memory) transaction.KeepEntriesInMemory();

  if (run.command.mode == RunMode::kReset) {
    ResetTrafficTable(run.traffic, run.traffic_path, run.traffic_temporary_path, markers);
  } else {
    LoadTrafficTable(run.traffic, run.traffic_path, run.traffic_temporary_path, markers);
  }

  UndoHeader header{run.log.begin(), run.traffic.before, 0, 0, IdentifyBase(run.dos, run.undo_files())};
  header.run_number = static_cast<std::uint32_t>(run.dos.host().MonotonicMilliseconds());
  header.reset = run.command.mode == RunMode::kReset;
  transaction.Begin(run.undo_temporary_path, run.undo_path, header);
  std::vector<PlannedMessage> plan;
  if (OpenAndPlan(run, markers, transaction, plan)) {
    // What the run made or zeroed, and the messages ahead of the stop, are
    // journaled and written as a run that completes writes them; a break
    // does not cut that short, the stop follows it.
    {
      const MustComplete finish(run.dos);
      CommitAndWritePlan(run, transaction, plan);
    }
    run.dos.StopAsHeld();
  }
  CommitAndWritePlan(run, transaction, plan);
  if (run.config_found && run.echomail_found && run.header_found && run.text_found) {
    run.base.texts.Close();
    run.base.headers.Close();
    run.base.echomail.Close();
  }

  if (!run.header_found) run.log.WriteLogLine(Text(" @ MSGHDR.BBS File Missing Or Not In Path"));
  if (!run.text_found) run.log.WriteLogLine(Text(" @ MSGTXT.BBS File Missing Or Not In Path"));
  if (!run.config_found) run.log.WriteLogLine(Text(" @ CONFIG.BBS File Missing Or Not In Path"));
  if (!run.echomail_found) {
    switch (run.command.mode) {
      case RunMode::kNone: run.log.WriteLogLine(Text(" * ECHOMAIL.BBS File Missing, Nothing To Do")); break;
      case RunMode::kReport: {
        const TrafficReportInputs inputs{run.command.report_file_name, run.traffic_path, run.config_path};
        WriteTrafficReport(run.dos, inputs, {run.report_traffic, run.base.config}, run.config, run.traffic.table,
                           run.log, markers);
        break;
      }
      case RunMode::kReset: run.log.WriteLogLine(Text(" * RESET: TRAFFIC.BBS Reset To Zero")); break;
    }
  }
}


}  // namespace

int RunOnce(Host& host, const Options& options, const std::vector<std::string>& arguments,
            DisplayObserver* observer, std::vector<std::string>* warnings, RunObserver* run_observer) {
  DisplayMemory display;
  display.SetObserver(observer);
  TerminalPresenter presenter(host, display);
  TextScreen screen(display, &presenter);
  screen.SetSeen(presenter.active() || observer != nullptr);
  StatusPanel panel(screen);
  DosFiles dos(host);
  dos.SetConsoleGuard(&presenter);
  if (!presenter.active()) {
    for (const std::string& line : *warnings) WriteStandardError(host, line);
    warnings->clear();
  }
  try {
    // The list of up to 65535 entries is too large for the stack.
    auto run = std::make_unique<RunContext>(dos);
    screen.HideCursor();
    panel.DrawPanel();
    run->observer = run_observer;
    run->log.Watch(run_observer);
    run->undo_entries_in_memory = options.undo_entries_in_memory;
    run->command = ReadCommandLine(arguments, panel);
    ControlFileReading reading;
    run->control_file_found = ReadControlFile(dos, run->settings, panel, run_observer != nullptr ? &reading : nullptr);
    if (run_observer != nullptr) run_observer->SettingsRead(run->command, reading, run->settings);
    BaseLock lock(dos);
    if (run->control_file_found) {
      dos.NameSetting("QuickBBS_Path", run->settings.quickbbs_path.ToString(), true);
      dos.NameSetting("LogFile_Path", run->settings.logfile_path.ToString(), false);
      // A report whose directory is missing is named as the sysop typed it, with that directory.
      if (!run->command.report_file_name.Empty())
        dos.NameSetting("REPORT", run->command.report_file_name.ToString(), false);
      BuildPaths(*run);
      // Everything the run decides about the base is looked up with the
      // lock held: what was seen before a wait may be another run's past.
      lock.Take(run->settings.quickbbs_path, options.wait_seconds, options.quiet);
      if (!lock.warning().empty()) warnings->push_back(lock.warning());
      dos.ForgetLookups();
      RefuseFilesInUse(*run);
    }
    run->log.OpenRunLog(run->settings.logfile_path, panel);
    if (run->control_file_found && options.undo) {
      UndoLastRun(*run, panel);
    } else if (run->control_file_found) {
      WorkWithControlFile(*run, panel);
    } else {
      run->log.WriteLogLine(Text(" @ ZELPOR.CTL File Missing, Cannot Process"));
    }
    run->log.WriteEndLine(run->entry_count);
    run->log.CloseRunLog();
    if (run->traffic.TrafficFileOpen()) run->traffic.file.Close();
    panel.FinishPanel();
    presenter.LeaveTerminal();
    if (!options.undo) {
      const std::vector<std::string> completed = CompletedRunWarnings(*run, host);
      warnings->insert(warnings->end(), completed.begin(), completed.end());
    }
    if (options.undo && run->control_file_found) {
      if (!run->undo_log_found) {
        warnings->push_back("zelpor: nothing to undo: there is no ZELPOR.UND beside the base\n");
      } else if (!run->undo_summary.empty()) {
        std::size_t done = 0;
        host.WriteAt(Host::kStandardOutput, Host::kInSequence, run->undo_summary.data(), run->undo_summary.size(),
                     &done);
      }
    }
    return options.undo ? run->undo_status : 0;
  } catch (const RunStop& stop) {
    if (run_observer != nullptr) run_observer->Stopped(stop.exit_status, stop.reason);
    return stop.exit_status;
  } catch (const std::logic_error& fault) {
    // A fault of the program. What the run had not made safe is gone with
    // it; a committed undo log stays for the next run to repair.
    presenter.LeaveTerminal();
    const std::string reason = std::string("zelpor: a fault of the program: ") + fault.what() + "\n";
    WriteStandardError(host, reason);
    if (run_observer != nullptr) run_observer->Stopped(kProgramFault, reason);
    return kProgramFault;
  }
}

}  // namespace zelpor
