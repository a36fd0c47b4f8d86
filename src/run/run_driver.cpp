#include "run/run_driver.h"

#include <memory>

#include "journal/traffic_report.h"
#include "msgbase/message_selection.h"
#include "run/run_context.h"
#include "screen/status_panel.h"
#include "screen/terminal_presenter.h"
#include "support/interrupt_retry.h"
#include "run/base_lock.h"
#include "run/options.h"
#include "run/preview.h"
#include "run/run_warnings.h"
#include "run/undo_command.h"
#include "tear/rewrite_guard.h"
#include "tear/tear_complex.h"
#include "tear/tear_normal.h"

namespace zelpor {
namespace {

MessageOutcome HandleMessage(RunContext& run, StepMarkers& markers, Selection selection) {
  if (selection == Selection::kDeleted) return MessageOutcome::kMessageDeleted;
  if (selection == Selection::kUnmarked) return MessageOutcome::kTearlineNotFound;
  const TearContext tear{run.dos,     run.base.texts, markers, run.settings.find_string, run.settings.replace_string,
                         &run.undo};
  if (MessageRewrittenBefore(run.current, tear)) return MessageOutcome::kAlreadyRewritten;
  RewriteOutcome outcome = TearNormal(run.current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kNormalShiftedDone : MessageOutcome::kNormalDone;
  outcome = TearComplex(run.current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kComplexShiftedDone : MessageOutcome::kComplexDone;
  return MessageOutcome::kProcessingFailed;
}

void MessageLoop(RunContext& run, StepMarkers& markers) {
  run.message_loop_ran = true;
  run.undo.Start(run.undo_path, UndoHeader{run.log.begin(), run.traffic.before});
  for (std::uint32_t i = 0; i < run.entry_count; ++i) {
    run.current = ReadHeader(run.base.headers, run.list.entries[i]);
    run.undo.SetMessage(run.current);
    const Selection selection = SelectMessage(run.current, markers);
    const MessageOutcome outcome = HandleMessage(run, markers, selection);
    if (selection == Selection::kRewrite) ++run.selected;
    if (outcome == MessageOutcome::kProcessingFailed) ++run.failed;
    run.log.WriteMessageLine(run.current.message_number, run.current.board_number,
                             BoardName(run.config, run.current.board_number), outcome);
    // The run that rewrote a message counted it.
    if (selection == Selection::kRewrite && outcome != MessageOutcome::kAlreadyRewritten)
      CountMessage(run.traffic, run.current.board_number);
  }
  run.undo.Close();
  run.base.texts.Close();
  run.base.headers.Close();
  run.base.echomail.Close();
}

void BuildPaths(RunContext& run) {
  run.config_path = BaseFileName(run.settings, "CONFIG.BBS");
  run.header_path = BaseFileName(run.settings, "MSGHDR.BBS");
  run.text_path = BaseFileName(run.settings, "MSGTXT.BBS");
  run.echomail_path = BaseFileName(run.settings, "ECHOMAIL.BBS");
  run.traffic_path = BaseFileName(run.settings, "TRAFFIC.BBS");
  run.undo_path = BaseFileName(run.settings, "ZELPOR.UND");
}

[[noreturn]] void RefuseName(RunContext& run, const char* what, Text name, Text file) {
  run.dos.StopWithReason(dos_error::kAccessDenied, std::string(what) + " " + name.ToString() + " is " +
                                                       file.ToString() + ", which the run uses: refused (error 5)");
}

// The log and the report are never written over a file the run reads or
// keeps: a LogFile_Path or a report name that reaches one (in any spelling,
// through any link) stops the run before anything is written.
void RefuseFilesInUse(RunContext& run) {
  const Text in_use[] = {Text("ZELPOR.CTL"), run.config_path,  run.header_path, run.text_path,
                         run.echomail_path,  run.traffic_path, run.undo_path};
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

void WorkWithControlFile(RunContext& run, StepMarkers& markers) {
  run.entry_count = 0;

  if (run.command.mode == RunMode::kReset) {
    ResetTrafficTable(run.traffic, run.traffic_path, markers);
  } else {
    LoadTrafficTable(run.traffic, run.traffic_path, markers);
  }

  run.config_found = run.dos.FileExists(run.config_path);
  run.echomail_found = run.dos.FileExists(run.echomail_path);
  run.header_found = run.dos.FileExists(run.header_path);
  run.text_found = run.dos.FileExists(run.text_path);

  if (run.config_found && run.echomail_found && run.header_found && run.text_found) {
    const MessageBasePaths paths{run.config_path, run.header_path, run.text_path, run.echomail_path};
    run.entry_count = OpenMessageBase(run.base, paths, run.config, run.list);
    RepairInterruptedRewrite(run, markers);
    if (run.entry_count > 0 && !run.settings.replace_string.Empty() && !run.settings.find_string.Empty())
      MessageLoop(run, markers);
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

void WriteStandardOutput(Host& host, std::string_view text) {
  std::size_t done = 0;
  host.WriteAt(Host::kStandardOutput, Host::kInSequence, text.data(), text.size(), &done);
}

}  // namespace

int RunOnce(Host& host, const Options& options, const std::vector<std::string>& arguments,
            DisplayObserver* observer, std::vector<std::string>* warnings) {
  DisplayMemory display;
  display.SetObserver(observer);
  TerminalPresenter presenter(host, display);
  TextScreen screen(display, &presenter);
  StatusPanel panel(screen);
  DosFiles dos(host);
  dos.SetConsoleGuard(&presenter);
  try {
    // The list of up to 65535 entries is too large for the stack.
    auto run = std::make_unique<RunContext>(dos);
    screen.HideCursor();
    panel.DrawPanel();
    run->command = ReadCommandLine(arguments, panel);
    run->control_file_found = ReadControlFile(dos, run->settings, panel);
    BaseLock lock(dos);
    if (run->control_file_found) {
      BuildPaths(*run);
      RefuseFilesInUse(*run);
      lock.Take(run->settings.quickbbs_path, false);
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
    if (!options.undo) *warnings = CompletedRunWarnings(*run, host);
    return 0;
  } catch (const RunStop& stop) {
    return stop.exit_status;
  }
}

int RunZelpor(Host& real_host, const std::vector<std::string>& all_arguments, DisplayObserver* observer) {
  InterruptRetry host(real_host);
  // Help, the version and a word that is no option touch nothing: no panel,
  // no file.
  std::vector<std::string> arguments;
  const Options options = ReadOptions(all_arguments, &arguments);
  if (!options.unknown.empty()) {
    WriteStandardError(host, "zelpor: unknown option " + options.unknown + "; zelpor --help lists the options\n");
    return kUsageErrorStatus;
  }
  if (options.help) {
    WriteStandardOutput(host, kUsageText);
    return 0;
  }
  if (options.version) {
    WriteStandardOutput(host, kVersionLine);
    return 0;
  }
  if (options.dry_run) return RunPreview(host, options, arguments);
  std::vector<std::string> warnings;
  const int status = RunOnce(host, options, arguments, observer, &warnings);
  if (!options.quiet) {
    for (const std::string& line : warnings) WriteStandardError(host, line);
  }
  return status;
}

}  // namespace zelpor
