// A complete run is repeated once for every file operation it makes, with
// that one operation failing (or a console break arriving at it). After each
// run one invariant is checked: the stop is clean, every message is wholly as
// it was or wholly rewritten, the counters hold what was counted, and every
// file Zelpor does not own is byte-identical.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>

#include "journal/undo_log.h"
#include "run/program.h"
#include "sample/sample_base.h"
#include "testing/board_programs.h"
#include "testing/fake_host.h"
#include "testing/log_lines.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::Fault;
using testing::FakeHost;
using testing::TempDir;

struct Files {
  std::string control, headers, texts, echomail, config, traffic, log, report;
};

Files ReadFiles(const TempDir& dir) {
  return {dir.Read("ZELPOR.CTL"),      dir.Read("bbs/MSGHDR.BBS"), dir.Read("bbs/MSGTXT.BBS"),
          dir.Read("bbs/ECHOMAIL.BBS"), dir.Read("bbs/CONFIG.BBS"), dir.Read("bbs/TRAFFIC.BBS"),
          dir.Read("ZELPOR.LOG"),      dir.Read("R.TXT")};
}

// A kill (the OOM killer, a crash) ends the run at once: nothing after it is
// written, no record is written back. The host throws at the operation, and
// everything the run had open is simply let go.
struct Killed {};

struct SweepCase {
  const char* what;
  std::vector<std::string> arguments;
  bool echomail;
  // The list names, in its middle, a header past the end of MSGHDR.BBS:
  // every run stops there with 100.
  bool stops_midway = false;
  // A first night: there is no TRAFFIC.BBS, and the run makes it.
  bool first_night = false;
};

class Sweep {
 public:
  explicit Sweep(const SweepCase& c) : case_(c), base_(sample::SampleBase()) {}

  // Lays the base out afresh: the sample base, a log that ends in a Ctrl-Z,
  // and counters in a file two bytes longer than its record.
  void Prepare(const TempDir& dir) const {
    base_.WriteTo(dir.PathOf("bbs"));
    if (!case_.echomail) ::unlink(dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
    if (case_.stops_midway) {
      std::string list = dir.Read("bbs/ECHOMAIL.BBS");
      const auto past_end = static_cast<std::uint16_t>(dir.Read("bbs/MSGHDR.BBS").size() / sample::layout::kHeaderSize);
      std::string entry(2, '\0');
      sample::PutU16At(entry, 0, past_end);
      list.insert(list.size() / 4 * 2, entry);
      dir.Write("bbs/ECHOMAIL.BBS", list);
    }
    dir.Write("ZELPOR.CTL", sample::SampleControlFile());
    dir.Write("ZELPOR.LOG", "an older run's lines\r\n\x1A");
    std::string traffic(402, '\0');
    traffic[2 * (3 - 1)] = 40;   // board 3
    traffic[2 * (8 - 1)] = 7;    // board 8
    traffic[sample::layout::kTrafficSize] = 'x';
    traffic[401] = 'y';
    if (!case_.first_night) dir.Write("bbs/TRAFFIC.BBS", traffic);
  }

  int Run(FakeHost& host) const { return RunWith(host, case_.arguments); }
  // What every run of the case ends with.
  int status() const { return case_.stops_midway ? 100 : 0; }
  static int RunWith(FakeHost& host, const std::vector<std::string>& arguments) {
    host.clock = LocalTime{1992, 1, 5, 0, 9, 5, 7};
    return RunZelpor(host, arguments);
  }

  void RecordCleanRun() {
    TempDir dir;
    Prepare(dir);
    original_ = ReadFiles(dir);
    FakeHost host(dir.path());
    ASSERT_EQ(Run(host), status());
    clean_ = ReadFiles(dir);
    if (case_.stops_midway) {
      EXPECT_NE(clean_.texts, original_.texts) << "the messages ahead of the stop are rewritten";
    }
    clean_stdout_ = host.standard_output;
    trace_ = host.trace();
    lookups_ = host.lookups();
    // The same run again (a rerun the same night), and an undo of the first.
    {
      TempDir again;
      Prepare(again);
      FakeHost first(again.path());
      ASSERT_EQ(Run(first), status());
      FakeHost second(again.path());
      ASSERT_EQ(Run(second), status());
      rerun_ = ReadFiles(again);
      TempDir undone;
      Prepare(undone);
      FakeHost run(undone.path());
      ASSERT_EQ(Run(run), status());
      FakeHost undo(undone.path());
      ASSERT_EQ(RunWith(undo, {"--undo"}), 0);
      undone_ = ReadFiles(undone);
      undo_trace_ = undo.trace();
    }
    // The run's last checked operations close the log, then TRAFFIC.BBS.
    for (std::size_t i = 0; i < trace_.size(); ++i) {
      if (trace_[i] == "close ZELPOR.LOG") last_checked_ = static_cast<int>(i + 1);
    }
    if (last_checked_ < operations() && operation(last_checked_ + 1) == "close TRAFFIC.BBS") ++last_checked_;
    // The run plans from the opening of the base to its last read of a
    // listed message.
    for (int k = 1; k <= operations(); ++k) {
      if (plan_first_ == 0 && operation(k) == "open bbs/MSGHDR.BBS") plan_first_ = k;
      if (operation(k) == "rename bbs/ZELPOR.$$$") break;
      if (operation(k) == "read MSGHDR.BBS" || operation(k) == "read MSGTXT.BBS") plan_end_ = k + 1;
    }
    if (plan_end_ == 0) plan_end_ = plan_first_;
    // The counters after each counted message of the clean run.
    std::string state = original_.traffic;
    // A RESET puts zeros; a first night makes the record of zeros.
    if (case_.arguments == std::vector<std::string>{"RESET"} || case_.first_night)
      state = std::string(sample::layout::kTrafficSize, '\0');
    states_.push_back(state);
    for (const std::string& line : testing::LastBlockBody(clean_.log)) {
      if (!Counted(line)) continue;
      const int board = std::stoi(line.substr(line.find("Board #") + 7));
      if (board >= 1 && board <= 200) {
        const std::size_t at = sample::layout::Counter(board);
        sample::PutU16At(state, at, static_cast<std::uint16_t>(sample::U16At(state, at) + 1));
      }
      states_.push_back(state);
    }
  }

  int operations() const { return static_cast<int>(trace_.size()); }

  // A stop at operation k comes while the run plans, and is held: the
  // messages ahead of it are still written. A failure of the undo log's own
  // operations is never held; a break there waits for the next check.
  bool StopsWhilePlanning(int k, bool is_break) const {
    return k >= plan_first_ && k < plan_end_ && (is_break || !IsUndoLogOperation(k));
  }
  bool IsUndoLogOperation(int k) const { return operation(k).find("ZELPOR.$$$") != std::string::npos; }
  // The listed messages wholly planned before operation k: each message's
  // header read begins it, and a read of its text belongs to it.
  int MessagesAhead(int k) const {
    int headers = 0;
    for (int i = plan_first_; i < k; ++i) headers += operation(i) == "read MSGHDR.BBS" ? 1 : 0;
    return operation(k) == "read MSGTXT.BBS" ? headers - 1 : headers;
  }
  // What the same run leaves over only the first n listed messages.
  const Files& RunOverFirst(int n) const {
    auto found = prefix_runs_.find(n);
    if (found != prefix_runs_.end()) return found->second;
    TempDir dir;
    Prepare(dir);
    dir.Write("bbs/ECHOMAIL.BBS", original_.echomail.substr(0, 2 * static_cast<std::size_t>(n)));
    FakeHost host(dir.path());
    EXPECT_EQ(Run(host), 0);
    return prefix_runs_[n] = ReadFiles(dir);
  }
  const std::vector<std::string>& trace() const { return trace_; }
  int lookups() const { return lookups_; }

  // The files the run does not own are as they were, and no message is torn.
  void CheckUntouched(const TempDir& dir) const {
    const Files now = ReadFiles(dir);
    EXPECT_EQ(now.control, original_.control);
    EXPECT_EQ(now.headers, original_.headers);
    EXPECT_EQ(now.echomail, original_.echomail);
    EXPECT_EQ(now.config, original_.config);
    CheckWholeMessages(now.texts);
  }
  const std::string& operation(int k) const { return trace_[static_cast<std::size_t>(k - 1)]; }
  // Operations after the run's last check only release files.
  bool AfterLastCheck(int k) const { return k > last_checked_; }

  // Every message wholly as it was or wholly rewritten.
  void CheckWholeMessages(const std::string& texts) const {
    ASSERT_EQ(texts.size(), original_.texts.size());
    const std::string& headers = original_.headers;
    namespace layout = sample::layout;
    for (std::size_t h = 0; h + layout::kHeaderSize <= headers.size(); h += layout::kHeaderSize) {
      const std::size_t first = sample::U16At(headers, h + layout::kFirstBlock) * layout::kTextRecordSize;
      const std::size_t size = sample::U16At(headers, h + layout::kBlockCount) * layout::kTextRecordSize;
      const std::string part = texts.substr(first, size);
      EXPECT_TRUE(part == original_.texts.substr(first, size) || part == clean_.texts.substr(first, size))
          << "message of header " << h / layout::kHeaderSize << " is half rewritten";
    }
  }

  // A run on a working disk after the one that failed or was killed: it
  // ends as the clean run did, every message ends as the clean run left it,
  // and every message is counted once: as the clean run counted, or, when the
  // run that failed had completed its changes, as a rerun counts. handled,
  // when the log of a run that stopped tells it: that run completed its
  // changes over the first handled listed messages only.
  void CheckNextRun(const TempDir& dir, int handled = -1) const {
    const bool complete = UndoLogComplete(dir);
    FakeHost host(dir.path());
    ASSERT_EQ(Run(host), status());
    const std::string texts = dir.Read("bbs/MSGTXT.BBS");
    CheckWholeMessages(texts);
    if (case_.echomail) {
      EXPECT_EQ(texts, clean_.texts);
    }
    const std::string traffic = dir.Read("bbs/TRAFFIC.BBS");
    if (!complete) {
      EXPECT_EQ(traffic, clean_.traffic) << "the run done again";
    } else if (handled >= 0) {
      EXPECT_EQ(traffic, CountersAfterNextRun(static_cast<std::size_t>(handled)))
          << "the rest of the messages after the first " << handled;
    } else {
      EXPECT_EQ(traffic, rerun_.traffic) << "a rerun";
    }
    EXPECT_FALSE(dir.Exists("bbs/ZELPOR.$$$"));
    EXPECT_FALSE(dir.Exists("bbs/TRAFFIC.$$$"));
  }

  // The counters after a run that completed its changes over the first n
  // listed messages and the next run: each message counted once, but one
  // that could not be rewritten is counted by every run that tries it, and
  // a RESET forgets what the run before it counted.
  std::string CountersAfterNextRun(std::size_t n) const {
    const bool reset = case_.arguments == std::vector<std::string>{"RESET"};
    // A first night's counters start from the zeros it makes.
    std::string state =
        reset || case_.first_night ? std::string(sample::layout::kTrafficSize, '\0') : original_.traffic;
    std::size_t index = 0;
    for (const std::string& line : testing::LastBlockBody(clean_.log)) {
      if (line.find(" MSG #") != 2) continue;
      const bool first_run = index++ < n;
      if (!Counted(line)) continue;
      const int times = (first_run && !reset ? 1 : 0) +
                        (!first_run || line.find("* Processing Failed") != std::string::npos ? 1 : 0);
      const int board = std::stoi(line.substr(line.find("Board #") + 7));
      if (board < 1 || board > 200) continue;
      const std::size_t at = sample::layout::Counter(board);
      sample::PutU16At(state, at, static_cast<std::uint16_t>(sample::U16At(state, at) + times));
    }
    return state;
  }

  // ZELPOR.UND says its run's changes are all on the disk, and no undo began.
  static bool UndoLogComplete(const TempDir& dir) {
    if (!dir.Exists("bbs/ZELPOR.UND")) return false;
    PosixHost host(dir.path());
    DosFiles dos(host);
    RecordFile file(dos);
    file.Name(Text("bbs/ZELPOR.UND"));
    file.OpenRead(kUndoRecordSize);
    const UndoLogContents contents = ReadUndoLog(file);
    return contents.check == HeaderCheck::kGood && contents.run_complete && !contents.undo_began;
  }

  // After an undo that was killed, the next --undo gives back the base as it
  // was before the run; the next run of the same command first finishes the
  // undo when it had begun, then runs as the first run did.
  void CheckAfterKilledUndo(const TempDir& dir, bool undo_next) const {
    // Killed before its first change, the undo left the run's undo log as it
    // was; killed after the log was gone, it had done its work.
    const bool untouched = UndoLogComplete(dir);
    const bool began = dir.Exists("bbs/ZELPOR.UND") && !untouched;
    FakeHost host(dir.path());
    ASSERT_EQ(RunWith(host, undo_next ? std::vector<std::string>{"--undo"} : case_.arguments), 0);
    const Files now = ReadFiles(dir);
    CheckWholeMessages(now.texts);
    const std::vector<std::string> body = testing::LastBlockBody(now.log);
    EXPECT_EQ(std::find(body.begin(), body.end(), " * UNDO: Interrupted Undo Finished") != body.end(), began);
    if (undo_next) {
      EXPECT_EQ(now.texts, undone_.texts);
      EXPECT_EQ(now.traffic, undone_.traffic);
      EXPECT_FALSE(dir.Exists("bbs/ZELPOR.UND"));
      return;
    }
    EXPECT_EQ(now.texts, clean_.texts);
    EXPECT_EQ(now.traffic, untouched ? rerun_.traffic : clean_.traffic);
  }

  // After a run that was killed, --undo gives back the base as it was before
  // the run; TRAFFIC.BBS as --undo of a complete run does (or whole, when a
  // RESET was killed before it cut what lay past the record), or untouched
  // when the run was killed before its undo log took its name.
  void CheckUndoAfterKill(const TempDir& dir) const {
    const bool logged = dir.Exists("bbs/ZELPOR.UND");
    FakeHost host(dir.path());
    ASSERT_EQ(RunWith(host, {"--undo"}), 0);
    EXPECT_EQ(dir.Read("bbs/MSGTXT.BBS"), original_.texts);
    const std::string traffic = dir.Read("bbs/TRAFFIC.BBS");
    EXPECT_TRUE(traffic == original_.traffic || (logged && traffic == undone_.traffic));
    EXPECT_FALSE(dir.Exists("bbs/ZELPOR.UND"));
  }

  const std::vector<std::string>& undo_trace() const { return undo_trace_; }

  static bool Counted(const std::string& line) {
    return line.rfind(" % ", 0) == 0 || line.find("* Processing Failed") != std::string::npos;
  }

  // A stop while the run plans leaves what a stop at that point of a run
  // without a plan leaves: the messages ahead of it written, logged and
  // counted, as a complete run over just those messages leaves them, but for
  // the end line. exact: the stop came at operation k itself (a break at an
  // undo log's operation waits for the next check).
  void CheckStoppedWhilePlanning(const TempDir& dir, int k, bool exact) const {
    const Files now = ReadFiles(dir);
    EXPECT_EQ(now.control, original_.control);
    EXPECT_EQ(now.headers, original_.headers);
    EXPECT_EQ(now.echomail, original_.echomail);
    EXPECT_EQ(now.config, original_.config);
    const int ahead = static_cast<int>(testing::LastBlockBody(now.log).size());
    if (exact) {
      EXPECT_EQ(ahead, MessagesAhead(k));
    }
    const Files& expected = RunOverFirst(ahead);
    EXPECT_EQ(now.texts, expected.texts);
    EXPECT_EQ(now.traffic, expected.traffic);
    const std::size_t end_line = expected.log.rfind("\r\n", expected.log.size() - 3) + 2;
    EXPECT_EQ(now.log, expected.log.substr(0, end_line)) << "the block up to its end line";
  }

  // The invariant after a run that stopped at operation k.
  void CheckStopped(const TempDir& dir, const FakeHost& host, int k) const {
    for (const std::string& name : dir.Names("bbs"))
      EXPECT_EQ(name.find(".$$$"), std::string::npos) << name << " left after the stop";
    if (StopsWhilePlanning(k, host.break_at() != 0)) {
      CheckStoppedWhilePlanning(dir, k, !IsUndoLogOperation(k));
      return;
    }
    const Files now = ReadFiles(dir);
    EXPECT_EQ(now.control, original_.control);
    EXPECT_EQ(now.headers, original_.headers);
    EXPECT_EQ(now.echomail, original_.echomail);
    EXPECT_EQ(now.config, original_.config);
    // Stopped at once: the run goes on as a complete run would for at most
    // the rest of its step (a break waits for the next check, and for the
    // second write of a rewrite), then does only the stop's own work: it
    // passes the collected text of the log and the report to their files,
    // writes back what a failed rewrite had changed, writes the stop line,
    // and releases the open files.
    // Closes are left out: the releases of a stop match the closes of a complete run.
    const auto without_closes = [](const std::vector<std::string>& trace, std::size_t count) {
      std::vector<std::string> kept;
      for (std::size_t i = 0; i < count && i < trace.size(); ++i) {
        if (trace[i].rfind("close ", 0) != 0) kept.push_back(trace[i]);
      }
      return kept;
    };
    const std::vector<std::string> ran = without_closes(host.trace(), host.trace().size());
    const std::vector<std::string> complete = without_closes(trace_, trace_.size());
    const std::size_t before_k = without_closes(trace_, static_cast<std::size_t>(k)).size();
    std::size_t same = 0;
    while (same < ran.size() && same < complete.size() && ran[same] == complete[same]) ++same;
    EXPECT_LE(same, before_k + 3) << "the run went on after the stop";
    std::map<std::string, int> after;
    for (std::size_t i = same; i < ran.size(); ++i) ++after[ran[i]];
    for (const auto& [op, times] : after) {
      const bool allowed = ((op == "write ZELPOR.LOG" || op == "write R.TXT") && times == 1) ||
                           ((op == "remove bbs/ZELPOR.$$$" || op == "remove bbs/TRAFFIC.$$$") && times == 1) ||
                           (op == "write standard output" && times <= 2) ||
                           (op == "write MSGTXT.BBS" && operation(k) == "write MSGTXT.BBS" && times <= 2);
      EXPECT_TRUE(allowed) << op << " " << times << " times after the stop";
    }
    // The log: what a complete run writes, cut short.
    EXPECT_TRUE(now.log == original_.log || clean_.log.compare(0, now.log.size(), now.log) == 0);
    CheckWholeMessages(now.texts);
    // The counters: exactly the messages counted before operation k; when k
    // is a write of the counters, just before or just after it.
    const bool reset = case_.arguments == std::vector<std::string>{"RESET"};
    int counted = 0;
    for (int i = 1; i < k; ++i) counted += operation(i) == "write TRAFFIC.BBS" ? 1 : 0;
    if (reset) --counted;  // the first write puts the zeros
    std::vector<std::string> accepted;
    if (counted < 0) {
      // The zeros go over the record in place, then the tail goes: the file
      // is never shorter than its record, whatever part of the zeros is there.
      const std::size_t record = sample::layout::kTrafficSize;
      accepted = {original_.traffic, std::string(record, '\0')};
      for (std::size_t n : {record / 2, record}) {
        std::string part = original_.traffic;
        part.replace(0, n, std::string(n, '\0'));
        accepted.push_back(part);
      }
    } else {
      accepted = {states_[static_cast<std::size_t>(counted)]};
      // A stop between the zeros and the cut of the tail.
      if (reset && counted == 0)
        accepted.push_back(states_[0] + original_.traffic.substr(sample::layout::kTrafficSize));
      if (operation(k) == "write TRAFFIC.BBS" && static_cast<std::size_t>(counted + 1) < states_.size())
        accepted.push_back(states_[static_cast<std::size_t>(counted + 1)]);
      // A first night stopped before its new TRAFFIC.BBS took its name.
      if (case_.first_night && counted == 0) accepted.push_back(original_.traffic);
    }
    EXPECT_NE(std::find(accepted.begin(), accepted.end(), now.traffic), accepted.end())
        << "TRAFFIC.BBS does not hold the counts of the " << counted << " messages counted before the stop";
  }

  void CheckCompleted(const TempDir& dir, const FakeHost& host) const {
    const Files now = ReadFiles(dir);
    EXPECT_EQ(now.texts, clean_.texts);
    EXPECT_EQ(now.traffic, clean_.traffic);
    EXPECT_EQ(now.log, clean_.log);
    EXPECT_EQ(now.report, clean_.report);
    EXPECT_EQ(host.standard_output, clean_stdout_);
  }

 private:
  SweepCase case_;
  sample::BaseBuilder base_;
  Files original_;
  Files clean_;
  Files rerun_;
  Files undone_;
  std::vector<std::string> undo_trace_;
  std::string clean_stdout_;
  std::vector<std::string> trace_;
  int lookups_ = 0;
  int last_checked_ = 0;
  int plan_first_ = 0;
  int plan_end_ = 0;
  mutable std::map<int, Files> prefix_runs_;
  std::vector<std::string> states_;
};

struct Injected {
  Fault fault;
  int number;
};

// The faults an operation can meet, and the error number each gives; 0 where
// the fault is no failure: a text file read in pieces takes what each read
// gives.
std::vector<Injected> FaultsFor(const std::string& operation) {
  const std::string verb = operation.substr(0, operation.find(' '));
  if (verb == "open") return {{Fault::kIoError, 162}, {Fault::kNoHandle, 4}};
  if (operation == "read ZELPOR.CTL") return {{Fault::kIoError, 161}, {Fault::kShortRead, 0}};
  if (verb == "read") return {{Fault::kIoError, 161}, {Fault::kShortRead, 100}};
  if (verb == "write") return {{Fault::kIoError, 160}, {Fault::kDiskFull, 101}, {Fault::kShortWrite, 101}};
  if (verb == "truncate" || verb == "sync" || verb == "rename" || verb == "remove") return {{Fault::kIoError, 160}};
  return {{Fault::kIoError, 162}};
}

const SweepCase kCases[] = {
    {"a run over every outcome", {}, true},
    {"a first night, which makes TRAFFIC.BBS", {}, true, false, true},
    {"a RESET run", {"RESET"}, true},
    {"a REPORT run", {"REPORT", "R.TXT"}, false},
    {"a REPORT run to standard output", {"REPORT"}, false},
};

// Runs that stop in the middle of the list, at a header past the end: the
// messages ahead of the stop are written, logged and counted all the same.
const SweepCase kStoppedCases[] = {
    {"a run that stops midway", {}, true, true},
    {"a RESET run that stops midway", {"RESET"}, true, true},
};

// Each point, traced by what happens at it.
template <typename Point, typename Describe, typename Check>
void ForEachPoint(const std::vector<Point>& points, Describe describe, Check check) {
  for (const Point& point : points) {
    SCOPED_TRACE(describe(point));
    check(point);
  }
}

// Each fault point, in a base laid out afresh with a host of its own.
template <typename Point, typename Describe, typename Check>
void ForEachFaultPoint(const Sweep& sweep, const std::vector<Point>& points, Describe describe, Check check) {
  ForEachPoint(points, describe, [&](const Point& point) {
    TempDir dir;
    sweep.Prepare(dir);
    FakeHost host(dir.path());
    check(point, dir, host);
  });
}

std::vector<int> OneTo(int count) {
  std::vector<int> numbers;
  for (int k = 1; k <= count; ++k) numbers.push_back(k);
  return numbers;
}

TEST(RunFaultSweepTest, EveryFileOperationFailingInTurn) {
  int fault_points = 0;
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    std::printf("%s: %d file operations\n", c.what, sweep.operations());
    std::vector<std::pair<int, Injected>> points;
    for (int k = 1; k <= sweep.operations(); ++k) {
      for (const Injected& injected : FaultsFor(sweep.operation(k))) points.emplace_back(k, injected);
    }
    const auto describe = [&](const std::pair<int, Injected>& point) {
      return "operation " + std::to_string(point.first) + " (" + sweep.operation(point.first) + ") fails with " +
             std::to_string(point.second.number);
    };
    ForEachFaultPoint(sweep, points, describe, [&](const std::pair<int, Injected>& point, const TempDir& dir,
                                                   FakeHost& host) {
      const auto& [k, injected] = point;
      ++fault_points;
      host.FailAt(k, injected.fault);
      const int status = sweep.Run(host);
      if (sweep.AfterLastCheck(k) || injected.number == 0) {
        EXPECT_EQ(status, 0) << "a failed release at the end changes nothing";
        sweep.CheckCompleted(dir, host);
        return;
      }
      ASSERT_EQ(status, injected.number);
      char line[32];
      std::snprintf(line, sizeof line, "Runtime error %03d at ", injected.number);
      const std::size_t at = host.standard_output.rfind("Runtime error");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(host.standard_output.substr(at, 21), line);
      EXPECT_EQ(host.standard_output.size(), at + 33) << "the stop line is the last output";
      // One line on standard error names the file that failed and the number.
      const std::string& operation = sweep.operation(k);
      const std::string file = operation.substr(operation.find_last_of(" /") + 1);
      EXPECT_EQ(host.standard_error.rfind("zelpor: ", 0), 0u);
      EXPECT_NE(host.standard_error.find(file == "output" ? "standard output" : file), std::string::npos)
          << host.standard_error;
      EXPECT_NE(host.standard_error.find("(error " + std::to_string(injected.number) + ")\n"), std::string::npos)
          << host.standard_error;
      sweep.CheckStopped(dir, host, k);
    });
  }
  std::printf("fault points: %d\n", fault_points);
}

TEST(RunFaultSweepTest, EveryFileOperationFailingFromThereOn) {
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    const auto describe = [&](int k) {
      return "every operation from " + std::to_string(k) + " (" + sweep.operation(k) + ") on fails";
    };
    ForEachFaultPoint(sweep, OneTo(sweep.operations()), describe, [&](int k, const TempDir& dir, FakeHost& host) {
      host.FailAt(k, FaultsFor(sweep.operation(k))[0].fault, true);
      const int status = sweep.Run(host);
      EXPECT_TRUE(sweep.AfterLastCheck(k) ? status == 0 : status > 0 && status < 255);
      // A disk that keeps failing may leave a message half written, when the
      // write-back fails too; the next run puts it back from the undo log.
      sweep.CheckNextRun(dir);
    });
  }
}

TEST(RunFaultSweepTest, EveryNameLookupFailingInTurn) {
  int lookup_points = 0;
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    const auto describe = [](int k) { return "status call or listing " + std::to_string(k) + " fails"; };
    ForEachFaultPoint(sweep, OneTo(sweep.lookups()), describe, [&](int k, const TempDir& dir, FakeHost& host) {
      ++lookup_points;
      host.FailLookupAt(k, EIO);
      EXPECT_EQ(sweep.Run(host), 162);
      const std::size_t at = host.standard_output.rfind("Runtime error 162 at ");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(host.standard_output.size(), at + 33) << "the stop line is the last output";
      sweep.CheckUntouched(dir);
      // The stop's log tells how far the run got.
      sweep.CheckNextRun(dir, static_cast<int>(testing::LastBlockBody(dir.Read("ZELPOR.LOG")).size()));
    });
  }
  std::printf("lookup fault points: %d\n", lookup_points);
}


// An operation that changes what the disk holds: a kill just before each
// leaves every state a kill can leave.
bool ChangesTheDisk(const std::string& operation) {
  for (const char* verb : {"write ", "truncate ", "rename ", "remove ", "sync "}) {
    if (operation.rfind(verb, 0) == 0) return true;
  }
  return false;
}

// Runs with the host killing the run just before operation k; answers
// whether it was killed there. Every change of the disk is made under the
// board's lock: at each kill point, byte 407 of MSGINFO.BBS is locked, as
// another process sees it.
int unlocked_changes = 0;
bool RunKilledAt(const TempDir& dir, const std::vector<std::string>& arguments, int k) {
  FakeHost host(dir.path());
  bool killed = false;
  host.before_operation = [&](int n) {
    if (n == k && !killed) {
      killed = true;
      if (!testing::ByteLockedFromOutside(dir.PathOf("bbs/MSGINFO.BBS"))) ++unlocked_changes;
      throw Killed{};
    }
  };
  try {
    Sweep::RunWith(host, arguments);
  } catch (const Killed&) {
  }
  return killed;
}

// Calls check with each operation of a trace that changes the disk, by its
// number and its name.
int kill_points = 0;

template <typename Check>
void ForEachChange(const std::vector<std::string>& trace, Check check) {
  std::vector<int> changes;
  for (int k = 1; k <= static_cast<int>(trace.size()); ++k) {
    if (ChangesTheDisk(trace[static_cast<std::size_t>(k - 1)])) changes.push_back(k);
  }
  const auto describe = [&](int k) {
    return "killed at operation " + std::to_string(k) + " (" + trace[static_cast<std::size_t>(k - 1)] + ")";
  };
  ForEachPoint(changes, describe, [&](int k) {
    ++kill_points;
    check(k);
  });
}

TEST(RunFaultSweepTest, AKillAtEveryChangeThenANormalRun) {
  kill_points = 0;
  unlocked_changes = 0;
  std::vector<SweepCase> cases(std::begin(kCases), std::end(kCases));
  cases.insert(cases.end(), std::begin(kStoppedCases), std::end(kStoppedCases));
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    ForEachChange(sweep.trace(), [&](int k) {
      TempDir dir;
      sweep.Prepare(dir);
      EXPECT_TRUE(RunKilledAt(dir, c.arguments, k));
      sweep.CheckNextRun(dir);
      TempDir undo;
      sweep.Prepare(undo);
      RunKilledAt(undo, c.arguments, k);
      sweep.CheckUndoAfterKill(undo);
    });
  }
  std::printf("kill points: %d\n", kill_points);
  EXPECT_EQ(unlocked_changes, 0) << "changes made without the board's lock";
}

// The run that puts back a killed run is killed in turn, at every change it
// makes; the run after it still ends as the clean run did.
TEST(RunFaultSweepTest, AKillOfTheRunThatPutsBackAKilledRun) {
  unlocked_changes = 0;
  kill_points = 0;
  for (const SweepCase& c : {kCases[0], kCases[1]}) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    ForEachChange(sweep.trace(), [&](int k) {
      // Only a run killed after its undo log took its name leaves one to put back.
      TempDir first;
      sweep.Prepare(first);
      RunKilledAt(first, c.arguments, k);
      if (!first.Exists("bbs/ZELPOR.UND") || Sweep::UndoLogComplete(first)) return;
      FakeHost repair(first.path());
      ASSERT_EQ(Sweep::RunWith(repair, c.arguments), 0);
      // After the undo log is gone the run is a run like any other, which the
      // sweep above kills at every change.
      const auto removed = std::find(repair.trace().begin(), repair.trace().end(), "remove bbs/ZELPOR.UND");
      ASSERT_NE(removed, repair.trace().end());
      const auto changes = std::vector<std::string>(repair.trace().begin(), removed + 1);
      ForEachChange(changes, [&](int j) {
        TempDir dir;
        sweep.Prepare(dir);
        RunKilledAt(dir, c.arguments, k);
        RunKilledAt(dir, c.arguments, j);
        sweep.CheckNextRun(dir);
        TempDir undo;
        sweep.Prepare(undo);
        RunKilledAt(undo, c.arguments, k);
        RunKilledAt(undo, c.arguments, j);
        sweep.CheckUndoAfterKill(undo);
      });
    });
  }
  std::printf("kill points: %d\n", kill_points);
  EXPECT_EQ(unlocked_changes, 0) << "changes made without the board's lock";
}

TEST(RunFaultSweepTest, AKilledUndoIsFinishedNeverMixedUp) {
  unlocked_changes = 0;
  kill_points = 0;
  for (const SweepCase& c : {kCases[0], kCases[1]}) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    const auto run_then_kill_undo = [&](const TempDir& dir, int k) {
      sweep.Prepare(dir);
      FakeHost run(dir.path());
      ASSERT_EQ(sweep.Run(run), 0);
      EXPECT_TRUE(RunKilledAt(dir, {"--undo"}, k));
    };
    ForEachChange(sweep.undo_trace(), [&](int k) {
      for (bool undo_next : {false, true}) {
        SCOPED_TRACE(undo_next ? "then --undo" : "then the same command");
        TempDir dir;
        run_then_kill_undo(dir, k);
        sweep.CheckAfterKilledUndo(dir, undo_next);
      }
      // Killed again, at each change the undo that finishes it makes before
      // it removes the undo log.
      TempDir traced;
      run_then_kill_undo(traced, k);
      FakeHost finish(traced.path());
      ASSERT_EQ(Sweep::RunWith(finish, {"--undo"}), 0);
      const auto removed = std::find(finish.trace().begin(), finish.trace().end(), "remove bbs/ZELPOR.UND");
      const auto changes = std::vector<std::string>(finish.trace().begin(), removed);
      ForEachChange(changes, [&](int j) {
        TempDir dir;
        run_then_kill_undo(dir, k);
        RunKilledAt(dir, {"--undo"}, j);
        sweep.CheckAfterKilledUndo(dir, true);
      });
    });
  }
  std::printf("kill points: %d\n", kill_points);
  EXPECT_EQ(unlocked_changes, 0) << "changes made without the board's lock";
}

TEST(RunFaultSweepTest, AConsoleBreakAtEveryFileOperation) {
  int break_points = 0;
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Sweep sweep(c);
    sweep.RecordCleanRun();
    const auto describe = [&](int k) {
      return "break at operation " + std::to_string(k) + " (" + sweep.operation(k) + ")";
    };
    ForEachFaultPoint(sweep, OneTo(sweep.operations()), describe, [&](int k, const TempDir& dir, FakeHost& host) {
      ++break_points;
      host.BreakAt(k);
      const int status = sweep.Run(host);
      EXPECT_EQ(host.standard_output.find("Runtime error"), std::string::npos) << "a break prints nothing";
      if (sweep.AfterLastCheck(k)) {
        EXPECT_EQ(status, 0);
        sweep.CheckCompleted(dir, host);
        return;
      }
      ASSERT_EQ(status, 255);
      sweep.CheckStopped(dir, host, k);
    });
  }
  std::printf("break points: %d\n", break_points);
}

}  // namespace
}  // namespace zelpor
