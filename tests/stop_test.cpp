// A stop leaves what a run without a plan leaves at that point: every listed
// message ahead of it rewritten, logged and counted, TRAFFIC.BBS made or
// zeroed, no line after the stop and nothing under a temporary name; --undo
// after it puts back exactly that, and a run after the cause is gone handles
// every message once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// Three listed messages: #1 (board 1) in record 0, #2 (board 2) in records 1
// and 2, #3 (board 1) in record 3, the last of MSGTXT.BBS.
constexpr int kMessages = 3;
constexpr int kFirstRecord[kMessages] = {0, 1, 3};
constexpr int kRecordCount[kMessages] = {1, 2, 1};
constexpr int kBoardOf[kMessages] = {1, 2, 1};

void ThreeMessages(Scenario& s) {
  s.base.Board(1, "General").Board(2, "Tech");
  s.base.Add({.number = 1, .board = 1, .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.base.Add({.number = 2, .board = 2, .records = {std::string(255, 'x'), "--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.base.Add({.number = 3, .board = 1, .records = {"Bye.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  s.WriteBase();
}

// TRAFFIC.BBS before the run: none, or counts with two bytes past the record.
enum class Counters { kNone, kSome };

std::string SomeCounters() {
  std::string traffic(layout::kTrafficSize, '\0');
  traffic[layout::Counter(1)] = 5;
  traffic[layout::Counter(2)] = 9;
  return traffic + "xy";
}

void PutListEntry(Scenario& s, std::size_t index, std::uint16_t header) {
  std::string list = s.dir.Read("bbs/ECHOMAIL.BBS");
  std::string entry(2, '\0');
  PutU16At(entry, 0, header);
  list.insert(2 * index, entry);
  s.dir.Write("bbs/ECHOMAIL.BBS", list);
}

void Restore(Scenario& s, const std::map<std::string, std::string>& before, const std::string& name) {
  std::filesystem::remove_all(s.dir.PathOf(name));
  s.dir.Write(name, before.at(name));
}

struct Case {
  const char* what;
  std::function<void(Scenario&)> damage;
  // Takes the cause away again, given the files as they were before the
  // damage; MSGTXT.BBS keeps what the stopped run wrote.
  std::function<void(Scenario&, const std::map<std::string, std::string>&)> repair;
  int status;
  int ahead;  // listed messages handled before the stop
  std::vector<std::string> arguments = {};
  Lines closing = {};  // lines the run writes after the messages, before its stop
  bool counters_loaded = true;  // the run gets as far as loading or making TRAFFIC.BBS
  bool stops_with_reset = true;  // RESET meets the same stop
};

const std::vector<Case>& Cases() {
  const auto restore = [](const char* name) {
    return [name](Scenario& s, const std::map<std::string, std::string>& before) { Restore(s, before, name); };
  };
  static const std::vector<Case> cases = {
      {"a list entry past the end of MSGHDR.BBS", [](Scenario& s) { PutListEntry(s, 1, 7); },
       restore("bbs/ECHOMAIL.BBS"), 100, 1},
      {"a list entry of 65535", [](Scenario& s) { PutListEntry(s, 1, 65535); }, restore("bbs/ECHOMAIL.BBS"), 100, 1},
      {"a header whose text lies past the end of MSGTXT.BBS",
       [](Scenario& s) {
         std::string headers = s.dir.Read("bbs/MSGHDR.BBS");
         PutU16At(headers, layout::kHeaderSize + layout::kFirstBlock, 300);
         s.dir.Write("bbs/MSGHDR.BBS", headers);
       },
       restore("bbs/MSGHDR.BBS"), 100, 1},
      {"a partial last record of MSGTXT.BBS",
       [](Scenario& s) {
         const std::string texts = s.Texts();
         s.dir.Write("bbs/MSGTXT.BBS", texts.substr(0, texts.size() - 1));
       },
       [](Scenario& s, const std::map<std::string, std::string>& before) {
         const std::string& whole = before.at("bbs/MSGTXT.BBS");
         s.dir.Write("bbs/MSGTXT.BBS", s.Texts() + whole.substr(whole.size() - 1));
       },
       100, 2},
      {"a short CONFIG.BBS", [](Scenario& s) { s.dir.Write("bbs/CONFIG.BBS", std::string(9710, 'c')); },
       restore("bbs/CONFIG.BBS"), 100, 0},
      {"an odd-sized ECHOMAIL.BBS", [](Scenario& s) { s.dir.Write("bbs/ECHOMAIL.BBS", s.dir.Read("bbs/ECHOMAIL.BBS") + "z"); },
       restore("bbs/ECHOMAIL.BBS"), 100, 0},
      {"MSGHDR.BBS a directory",
       [](Scenario& s) {
         std::filesystem::remove(s.dir.PathOf("bbs/MSGHDR.BBS"));
         s.dir.MakeDirectory("bbs/MSGHDR.BBS");
       },
       restore("bbs/MSGHDR.BBS"), 5, 0},
      {"a short TRAFFIC.BBS", [](Scenario& s) { s.dir.Write("bbs/TRAFFIC.BBS", std::string(399, '\0')); },
       [](Scenario& s, const std::map<std::string, std::string>& before) {
         if (before.count("bbs/TRAFFIC.BBS") != 0) {
           Restore(s, before, "bbs/TRAFFIC.BBS");
         } else {
           std::filesystem::remove(s.dir.PathOf("bbs/TRAFFIC.BBS"));
         }
       },
       100, 0, {}, {}, false, false},
      {"a report in a missing directory",
       [](Scenario& s) { std::filesystem::remove(s.dir.PathOf("bbs/ECHOMAIL.BBS")); },
       [](Scenario& s, const std::map<std::string, std::string>&) { s.dir.MakeDirectory("NODIR"); }, 3, 0,
       {"REPORT", "NODIR\\R.TXT"}, {" * Requested Traffic Report : NODIR\\R.TXT"}},
  };
  return cases;
}

// What the run is expected to have left, from the base before it.
struct Expected {
  std::string texts;
  std::optional<std::string> traffic;  // none: no TRAFFIC.BBS
  Lines body;
};

class StopTable {
 public:
  StopTable(const Case& c, Counters counters, bool reset) : case_(c), counters_(counters), reset_(reset) {
    arguments_ = c.arguments;
    if (reset_) arguments_ = {"RESET"};
  }

  void Prepare(Scenario& s) const {
    ThreeMessages(s);
    s.WriteStandardControl();
    if (counters_ == Counters::kSome) s.dir.Write("bbs/TRAFFIC.BBS", SomeCounters());
  }

  // The full run over the base as it is without the damage.
  Lines CleanBody() const {
    Scenario clean;
    Prepare(clean);
    EXPECT_EQ(clean.Run(arguments_).exit_status, 0);
    clean_texts_ = clean.Texts();
    return clean.Body();
  }

  Expected Expect(const std::string& damaged_texts, const std::optional<std::string>& traffic_before) const {
    const Lines clean = CleanBody();
    Expected e;
    e.texts = damaged_texts;
    for (int m = 0; m < case_.ahead; ++m) {
      const auto first = static_cast<std::size_t>(kFirstRecord[m]) * layout::kTextRecordSize;
      const auto size = static_cast<std::size_t>(kRecordCount[m]) * layout::kTextRecordSize;
      e.texts.replace(first, size, clean_texts_.substr(first, size));
    }
    e.body.assign(clean.begin(), clean.begin() + case_.ahead);
    e.body.insert(e.body.end(), case_.closing.begin(), case_.closing.end());
    e.traffic = traffic_before;
    if (!case_.counters_loaded) return e;
    // TRAFFIC.BBS made when there was none, or zeroed (and cut to its
    // record) by RESET, then each message ahead counted.
    if (!e.traffic || reset_) e.traffic = std::string(layout::kTrafficSize, '\0');
    for (int m = 0; m < case_.ahead; ++m) {
      const std::size_t at = layout::Counter(kBoardOf[m]);
      PutU16At(*e.traffic, at, static_cast<std::uint16_t>(U16At(*e.traffic, at) + 1));
    }
    return e;
  }

  void Check() const {
    Scenario s;
    Prepare(s);
    const std::map<std::string, std::string> undamaged = s.dir.Contents();
    case_.damage(s);
    const std::map<std::string, std::string> before = s.dir.Contents();
    const auto traffic_of = [](const std::map<std::string, std::string>& files) -> std::optional<std::string> {
      const auto found = files.find("bbs/TRAFFIC.BBS");
      return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const std::optional<std::string> traffic_before = traffic_of(before);
    const Expected expected = Expect(before.at("bbs/MSGTXT.BBS"), traffic_before);

    const BinaryRun run = s.Run(arguments_);
    EXPECT_EQ(run.exit_status, case_.status) << run.standard_error;
    char stop[24];
    std::snprintf(stop, sizeof stop, "Runtime error %03d at ", case_.status);
    EXPECT_EQ(run.standard_output.substr(0, 21), stop);
    EXPECT_NE(run.standard_error.find("(error " + std::to_string(case_.status) + ")\n"), std::string::npos)
        << run.standard_error;

    // The whole directory: the base as the run leaves it up to its stop, no
    // line after the stop, and no file but the log, TRAFFIC.BBS and the undo
    // log of what it changed.
    const std::map<std::string, std::string> after = s.dir.Contents();
    EXPECT_EQ(s.Texts(), expected.texts);
    EXPECT_EQ(traffic_of(after), expected.traffic);
    EXPECT_EQ(s.Body(), expected.body);
    EXPECT_EQ(LastLineStartingWith(s.Log(), "*End"), "");
    const bool changed = expected.traffic != traffic_before || expected.texts != before.at("bbs/MSGTXT.BBS");
    std::set<std::string> names;
    for (const auto& [name, bytes] : before) names.insert(name);
    names.insert("ZELPOR.LOG");
    if (expected.traffic) names.insert("bbs/TRAFFIC.BBS");
    if (changed) names.insert("bbs/ZELPOR.UND");
    std::set<std::string> found;
    for (const auto& [name, bytes] : after) found.insert(name);
    EXPECT_EQ(found, names);
    for (const auto& [name, bytes] : before) {
      if (name == "bbs/MSGTXT.BBS" || name == "bbs/TRAFFIC.BBS") continue;
      EXPECT_EQ(after.count(name) != 0 ? after.at(name) : "(gone)", bytes) << name;
    }

    CheckUndo(before, traffic_before);
    CheckRunAfterRepair(undamaged);
  }

 private:
  // --undo after the stop puts back exactly what the stopped run did.
  void CheckUndo(const std::map<std::string, std::string>& before, const std::optional<std::string>& traffic) const {
    Scenario s;
    Prepare(s);
    case_.damage(s);
    s.Run(arguments_);
    const BinaryRun undo = s.Run({"--undo"});
    EXPECT_EQ(undo.exit_status, 0) << undo.standard_error;
    EXPECT_EQ(s.Texts(), before.at("bbs/MSGTXT.BBS")) << "after --undo";
    const bool has_traffic = s.dir.Exists("bbs/TRAFFIC.BBS");
    EXPECT_EQ(has_traffic, traffic.has_value()) << "after --undo";
    if (has_traffic && traffic) {
      // Byte for byte, also what a RESET cut past the record.
      EXPECT_EQ(s.Traffic(), *traffic) << "after --undo";
    }
    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
  }

  // With the cause gone, the next run handles every message once: the texts
  // and the counters a full run leaves, each message counted once.
  void CheckRunAfterRepair(const std::map<std::string, std::string>& undamaged) const {
    Scenario s;
    Prepare(s);
    case_.damage(s);
    s.Run(arguments_);
    case_.repair(s, undamaged);
    const BinaryRun run = s.Run(case_.arguments);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    Scenario clean;
    Prepare(clean);
    const std::map<std::string, std::string> clean_before = clean.dir.Contents();
    case_.damage(clean);
    case_.repair(clean, clean_before);
    EXPECT_EQ(clean.Run(arguments_).exit_status, 0);
    EXPECT_EQ(s.Texts(), clean.Texts()) << "after the cause is gone";
    EXPECT_EQ(s.Traffic(), clean.Traffic()) << "each message counted once";
    for (const std::string& name : s.dir.Names("bbs")) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
  }

  const Case& case_;
  Counters counters_;
  bool reset_;
  std::vector<std::string> arguments_;
  mutable std::string clean_texts_;
};

TEST(StopTest, AStopLeavesWhatTheRunLeavesUpToIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    for (const Counters counters : {Counters::kNone, Counters::kSome}) {
      SCOPED_TRACE(counters == Counters::kNone ? "no TRAFFIC.BBS before" : "TRAFFIC.BBS with counts before");
      for (const bool reset : {false, true}) {
        if (reset && (!c.arguments.empty() || !c.stops_with_reset)) continue;
        SCOPED_TRACE(reset ? "RESET" : "no command");
        StopTable(c, counters, reset).Check();
      }
    }
  }
}

}  // namespace
}  // namespace zelpor::testing
