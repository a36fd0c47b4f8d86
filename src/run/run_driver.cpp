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

MessageOutcome HandleMessage(const TearContext& tear, KnownRewrites& known, const MessageHeader& current,
                             PlannedTexts& texts, std::uint16_t header_record, Selection selection) {
  if (selection == Selection::kDeleted) return MessageOutcome::kMessageDeleted;
  if (selection == Selection::kUnmarked) return MessageOutcome::kTearlineNotFound;
  if (known.WroteExactly(header_record, current, texts) || MessageRewrittenBefore(current, tear))
    return MessageOutcome::kAlreadyRewritten;
  RewriteOutcome outcome = TearNormal(current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kNormalShiftedDone : MessageOutcome::kNormalDone;
  outcome = TearComplex(current, tear);
  if (outcome.done) return outcome.shifted ? MessageOutcome::kComplexShiftedDone : MessageOutcome::kComplexDone;
  return MessageOutcome::kProcessingFailed;
}

// The messages as the plan left them, and the CRC-32 of the headers it read
// for them, each taken in as it is read.
struct NightPlan {
  std::vector<PlannedMessage> messages;
  std::uint32_t headers_crc = 0;
};

// What planning reads of the run, and the counts it keeps.
struct Planning {
  DosFiles& dos;
  OpenedBase& base;
  const RunRequest& request;
  KnownRewrites& known;
  PlanCounts& counts;
};

// The rewrites are planned first, every one into the undo log, and nothing of
// the base is written.
void PlanMessages(const Planning& run, StepMarkers& markers, UndoPlan& undo, std::uint32_t list_crc,
                  NightPlan& plan) {
  const RunSettings& settings = run.request.settings;
  const std::uint16_t entry_count = run.base.entry_count;
  PlannedTexts texts(run.base.open_files.texts, undo);
  const TearContext tear{run.dos, texts, markers, settings.find_string, settings.replace_string};
  plan.messages.reserve(entry_count);
  undo.Reserve(entry_count);
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    const std::uint16_t header_record = run.base.list.entries[i];
    const MessageHeader current = ReadHeader(run.base.open_files.headers, header_record, &plan.headers_crc);
    texts.SetMessage(current, header_record);
    const Selection selection = SelectMessage(current, markers);
    const MessageOutcome outcome = HandleMessage(tear, run.known, current, texts, header_record, selection);
    if (selection == Selection::kRewrite) ++run.counts.selected;
    if (outcome == MessageOutcome::kProcessingFailed) ++run.counts.failed;
    // The run that rewrote a message counted it, and so did the last run
    // over this same list that could not rewrite it.
    const bool counted_before = selection == Selection::kRewrite && outcome == MessageOutcome::kProcessingFailed &&
                                run.known.CountedUnrewritten(i, header_record, current, list_crc);
    const bool counted = selection == Selection::kRewrite && outcome != MessageOutcome::kAlreadyRewritten &&
                         !counted_before;
    const std::uint32_t rewrite = texts.last_entry();
    if (counted && rewrite == 0) texts.NoteCounted();
    // A RESET writes a new undo log in any case: what the last one knew of
    // this message's count goes on in it.
    if (counted_before && rewrite == 0 && run.request.command.mode == RunMode::kReset) texts.NoteCountedBefore();
    plan.messages.push_back({current.message_number, current.board_number, outcome, counted, rewrite});
  }
}

// With the undo log on the disk: each message's records, its log line and
// its count, in the order of the list, as a run without an undo log would
// write them.
void WritePlan(RunTransaction& transaction, const NightPlan& plan, OpenedBase& base, RunLog& log,
               RunObserver* observer) {
  transaction.Apply();
  for (std::uint32_t index = 0; index < plan.messages.size(); ++index) {
    const PlannedMessage& message = plan.messages[index];
    const UndoEntry* entry = message.entry != 0 ? &transaction.WriteRewrite(message.entry) : nullptr;
    log.WriteMessageLine(message.message_number, message.board_number, BoardName(base.config, message.board_number),
                         message.outcome);
    if (observer != nullptr)
      observer->MessageWritten({index, base.list.entries[index], message.outcome, message.counted, entry},
                               base.open_files.headers, transaction.texts());
    if (message.counted) transaction.Count(message.board_number);
  }
  transaction.Complete();
}

BaseFiles NameBaseFiles(const RunSettings& settings) {
  BaseFiles files;
  files.config = BaseFileName(settings, "CONFIG.BBS");
  files.headers = BaseFileName(settings, "MSGHDR.BBS");
  files.texts = BaseFileName(settings, "MSGTXT.BBS");
  files.echomail = BaseFileName(settings, "ECHOMAIL.BBS");
  files.traffic = BaseFileName(settings, "TRAFFIC.BBS");
  files.undo = BaseFileName(settings, "ZELPOR.UND");
  files.undo_temporary = BaseFileName(settings, "ZELPOR.$$$");
  files.traffic_temporary = BaseFileName(settings, "TRAFFIC.$$$");
  return files;
}

[[noreturn]] void RefuseName(DosFiles& dos, const char* what, Text name, Text file) {
  dos.StopWithReason(dos_error::kAccessDenied, std::string(what) + " " + dos.ForPerson(name.ToString()) + " is " +
                                                   dos.ForPerson(file.ToString()) +
                                                   ", which the run uses: refused (error 5)");
}

// The log and the report are never written over a file the run reads or
// keeps: a LogFile_Path or a report name that reaches one (in any spelling,
// through any link) stops the run before anything is written.
void RefuseFilesInUse(DosFiles& dos, const BaseFiles& files, const RunRequest& request) {
  const Text in_use[] = {Text("ZELPOR.CTL"), files.config, files.headers,        files.texts,
                         files.echomail,     files.traffic, files.undo, files.undo_temporary,
                         files.traffic_temporary};
  const Text log = request.settings.logfile_path;
  const Text report = request.command.report_file_name;
  const bool reports = request.command.mode == RunMode::kReport && report.Length() > 0;
  const FileIdentity log_file = dos.Identify(log);
  const FileIdentity report_file = reports ? dos.Identify(report) : FileIdentity{};
  for (Text file : in_use) {
    const FileIdentity used = dos.Identify(file);
    if (SameIdentity(log_file, used)) RefuseName(dos, "LogFile_Path", log, file);
    if (reports && SameIdentity(report_file, used)) RefuseName(dos, "the report", report, file);
  }
  if (reports && SameIdentity(report_file, log_file)) RefuseName(dos, "the report", report, log);
}

// Tests and opens the base and plans its messages, with the stops held: a
// stop here (a header past the end of MSGHDR.BBS, a short MSGTXT.BBS, a
// break) answers true, and the plan then holds the messages ahead of it,
// which the run still writes, logs and counts before it stops.
bool OpenAndPlan(const Planning& run, const BaseFiles& files, StepMarkers& markers, RunTransaction& transaction,
                 NightPlan& plan) {
  const StopHolding held(run.dos, true);
  // The headers of the list as the plan read them, up to a stop, tell the
  // base the undo log was made from.
  const auto note_headers = [&] {
    if (run.counts.ran) transaction.plan().SetListedHeaders(run.base.entry_count, plan.headers_crc);
  };
  try {
    FilesFound& found = run.base.found;
    found.config = run.dos.FileExists(files.config);
    found.echomail = run.dos.FileExists(files.echomail);
    found.headers = run.dos.FileExists(files.headers);
    found.texts = run.dos.FileExists(files.texts);
    if (found.All()) {
      run.base.entry_count = OpenMessageBase(run.base.open_files, files, run.base.config, run.base.list);
      const std::uint32_t list_crc = ListCrc(run.base.list.entries.data(), run.base.entry_count);
      transaction.plan().SetList(list_crc);
      const RunSettings& settings = run.request.settings;
      if (run.base.entry_count > 0 && !settings.replace_string.Empty() && !settings.find_string.Empty()) {
        run.counts.ran = true;
        PlanMessages(run, markers, transaction.plan(), list_crc, plan);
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
void CommitAndWritePlan(RunTransaction& transaction, const NightPlan& plan, OpenedBase& base, RunLog& log,
                        RunObserver* observer) {
  transaction.Commit();
  WritePlan(transaction, plan, base, log, observer);
}

// The night: the last run repaired, the counters loaded or zeroed, the plan
// made and written, then what a missing file or the command asks for.
void WorkWithControlFile(RunContext& run, StepMarkers& markers) {
  const Command& command = run.request.command;
  run.base.entry_count = 0;
  RepairLastRun(run.dos, run.files, run.log, run.base.config, run.known, markers);
  RunTransaction transaction(run.dos, run.base.open_files.texts, run.traffic, run.known);
  if (run.undo_entries_in_memory) transaction.KeepEntriesInMemory();

  if (command.mode == RunMode::kReset) {
    ResetTrafficTable(run.traffic, run.files.traffic, run.files.traffic_temporary, markers);
  } else {
    LoadTrafficTable(run.traffic, run.files.traffic, run.files.traffic_temporary, markers);
  }

  UndoHeader header{run.log.begin(), run.traffic.before, 0, 0, IdentifyBase(run.dos, run.files)};
  header.run_number = static_cast<std::uint32_t>(run.dos.host().MonotonicMilliseconds());
  header.reset = command.mode == RunMode::kReset;
  transaction.Begin(run.files, header);
  NightPlan plan;
  const Planning planning{run.dos, run.base, run.request, run.known, run.counts};
  if (OpenAndPlan(planning, run.files, markers, transaction, plan)) {
    // What the run made or zeroed, and the messages ahead of the stop, are
    // journaled and written as a run that completes writes them; a break
    // does not cut that short, the stop follows it.
    {
      const MustComplete finish(run.dos);
      CommitAndWritePlan(transaction, plan, run.base, run.log, run.observer);
    }
    run.dos.StopAsHeld();
  }
  CommitAndWritePlan(transaction, plan, run.base, run.log, run.observer);
  const FilesFound& found = run.base.found;
  if (found.All()) {
    run.base.open_files.texts.Close();
    run.base.open_files.headers.Close();
    run.base.open_files.echomail.Close();
  }

  if (!found.headers) run.log.WriteLogLine(Text(" @ MSGHDR.BBS File Missing Or Not In Path"));
  if (!found.texts) run.log.WriteLogLine(Text(" @ MSGTXT.BBS File Missing Or Not In Path"));
  if (!found.config) run.log.WriteLogLine(Text(" @ CONFIG.BBS File Missing Or Not In Path"));
  if (!found.echomail) {
    switch (command.mode) {
      case RunMode::kNone: run.log.WriteLogLine(Text(" * ECHOMAIL.BBS File Missing, Nothing To Do")); break;
      case RunMode::kReport: {
        const TrafficReportInputs inputs{command.report_file_name, run.files.traffic, run.files.config};
        WriteTrafficReport(run.dos, inputs, {run.report_traffic, run.base.open_files.config}, run.base.config,
                           run.traffic.table, run.log, markers);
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
    RunRequest& request = run->request;
    request.command = ReadCommandLine(arguments, panel);
    ControlFileReading reading;
    request.control_file_found = ReadControlFile(dos, request.settings, panel, run_observer != nullptr ? &reading : nullptr);
    if (run_observer != nullptr) run_observer->SettingsRead(request.command, reading, request.settings);
    BaseLock lock(dos);
    if (request.control_file_found) {
      dos.NameSetting("QuickBBS_Path", request.settings.quickbbs_path.ToString(), true);
      dos.NameSetting("LogFile_Path", request.settings.logfile_path.ToString(), false);
      // A report whose directory is missing is named as the sysop typed it, with that directory.
      if (!request.command.report_file_name.Empty())
        dos.NameSetting("REPORT", request.command.report_file_name.ToString(), false);
      run->files = NameBaseFiles(request.settings);
      // Everything the run decides about the base is looked up with the
      // lock held: what was seen before a wait may be another run's past.
      lock.Take(request.settings.quickbbs_path, options.wait_seconds, options.quiet);
      if (!lock.warning().empty()) warnings->push_back(lock.warning());
      dos.ForgetLookups();
      RefuseFilesInUse(dos, run->files, request);
    }
    run->log.OpenRunLog(request.settings.logfile_path, panel);
    if (request.control_file_found && options.undo) {
      run->undo = UndoLastRun(dos, run->files, run->log, run->base, panel);
    } else if (request.control_file_found) {
      WorkWithControlFile(*run, panel);
    } else {
      run->log.WriteLogLine(Text(" @ ZELPOR.CTL File Missing, Cannot Process"));
    }
    run->log.WriteEndLine(run->base.entry_count);
    run->log.CloseRunLog();
    if (run->traffic.TrafficFileOpen()) run->traffic.file.Close();
    panel.FinishPanel();
    presenter.LeaveTerminal();
    if (!options.undo) {
      const std::vector<std::string> completed =
          CompletedRunWarnings(run->request, run->files, run->base, run->counts, dos);
      warnings->insert(warnings->end(), completed.begin(), completed.end());
    }
    if (options.undo && request.control_file_found) {
      if (!run->undo.log_found) {
        warnings->push_back("zelpor: nothing to undo: there is no ZELPOR.UND beside the base\n");
      } else if (!run->undo.summary.empty()) {
        std::size_t done = 0;
        host.WriteAt(Host::kStandardOutput, Host::kInSequence, run->undo.summary.data(), run->undo.summary.size(),
                     &done);
      }
    }
    return options.undo ? run->undo.status : 0;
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
