// The preview against the run: on generated bases, nights and faults, the
// lines the preview says the log would get are the lines the run logs, the
// ends of the messages it shows rewritten are the run's texts after, and its
// exit status is the run's; also as an unprivileged user.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "run/closing_lines.h"
#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// A base of a few messages of every kind, chosen by the seed.
void GeneratedBase(Scenario& s, unsigned seed) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  s.base.Board(1, "General").Board(2, "Chat");
  const int count = 3 + pick(6);
  for (int n = 1; n <= count; ++n) {
    const auto board = static_cast<std::uint8_t>(1 + pick(3));
    const std::string fill(static_cast<std::size_t>(200 + pick(55)), 'b');
    TestMessage message{.number = static_cast<std::int16_t>(n), .board = board};
    switch (pick(7)) {
      case 0: message.records = {"Hi.\r--- OLD\r * Origin: Home\r"}; break;
      case 1: message.records = {std::string(255, 'f'), std::string(240, 'b') + "--- OLD\r * Ori", "gin: Home\r"}; break;
      case 2: message.records = {fill.substr(0, 250) + "--- O", "LD\r * Origin: Home\r"}; break;
      case 3: message.records = {"No tear line.\r"}; break;
      case 4: message.records = {"Hi.\r--- OLD\r"}; message.attributes = sample::kEchomail | sample::kDeleted; break;
      case 5: message.records = {"Hi.\r--- OLD\r"}; message.attributes = 0; break;
      default: message.records = {"Twice: --- OLD and --- OLD\r"}; break;
    }
    s.base.Add(message);
  }
  s.WriteBase();
}

// The lines a preview says the log would get.
Lines PreviewedLogLines(const std::string& output) {
  Lines lines;
  const std::size_t start = output.find("What the run would log:\n");
  if (start == std::string::npos) return lines;
  std::size_t at = start + 24;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    if (line.rfind("The run would stop", 0) == 0 || (line.empty() && !lines.empty())) break;
    for (const char* mark : {" % ", " ! ", " * ", " @ "}) {
      if (line.rfind(mark, 0) == 0) lines.push_back(line);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The closing lines the preview shows after each rewrite, in order.
std::vector<Lines> PreviewedEnds(const std::string& output) {
  std::vector<Lines> ends;
  std::size_t at = output.find("What the run would log:\n");
  while (at != std::string::npos && (at = output.find("\n  after:\n", at)) != std::string::npos) {
    at += 10;
    Lines end;
    while (output.compare(at, 6, "    | ") == 0) {
      const std::size_t stop = output.find('\n', at);
      end.push_back(output.substr(at + 6, stop - at - 6));
      at = stop + 1;
    }
    ends.push_back(end);
  }
  return ends;
}

// The closing lines of each message the run rewrote, in the order of the list.
std::vector<Lines> RewrittenEnds(const Scenario& s, const std::string& before) {
  std::vector<Lines> ends;
  const std::string headers = s.dir.Read("bbs/MSGHDR.BBS");
  const std::string list = s.dir.Read("bbs/ECHOMAIL.BBS");
  const std::string after = s.Texts();
  for (std::size_t at = 0; at + 1 < list.size(); at += 2) {
    const std::size_t header = U16At(list, at) * layout::kHeaderSize;
    const unsigned first = U16At(headers, header + layout::kFirstBlock);
    const unsigned count = U16At(headers, header + layout::kBlockCount);
    std::string old_text;
    std::string new_text;
    for (unsigned r = first; r < first + count; ++r) {
      old_text += RecordText(before, static_cast<int>(r));
      new_text += RecordText(after, static_cast<int>(r));
    }
    if (old_text != new_text) ends.push_back(ClosingLines(new_text, 4));
  }
  return ends;
}

struct Night {
  const char* what;
  Lines arguments;
  std::function<void(Scenario&)> set_up;
};

struct Fault {
  const char* what;
  std::function<void(Scenario&)> set_up;
  bool as_anyone = true;  // also meaningful when root runs
};

bool CanMakeImmutable(const TempDir& dir) {
  dir.Write("probe", "x");
  const bool can = std::system(("chattr +i " + dir.PathOf("probe") + " 2>/dev/null").c_str()) == 0;
  if (can) std::system(("chattr -i " + dir.PathOf("probe")).c_str());
  return can;
}

TEST(DifferentialTest, ThePreviewLogsAndEndsAsTheRunDoes) {
  const Night nights[] = {
      {"a night's run", {}, nullptr},
      {"RESET", {"RESET"}, nullptr},
      {"REPORT", {"REPORT", "WEEK.TXT"}, [](Scenario& s) { ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()); }},
      {"a second run the same night", {}, [](Scenario& s) { s.Run(); }},
  };
  const Fault faults[] = {
      {"no fault", nullptr},
      {"a read-only MSGTXT.BBS", [](Scenario& s) { s.dir.MakeReadOnly("bbs/MSGTXT.BBS"); }},
      {"a read-only TRAFFIC.BBS",
       [](Scenario& s) {
         s.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\0'));
         s.dir.MakeReadOnly("bbs/TRAFFIC.BBS");
       }},
      {"a QuickBBS_Path that is not there",
       [](Scenario& s) { s.WriteStandardControl({"QuickBBS_Path elsewhere"}); }},
      {"a log directory that may not be written",
       [](Scenario& s) {
         s.WriteStandardControl({"LogFile_Path logs/zelpor.log"});
         s.dir.MakeDirectory("logs");
         ::chmod(s.dir.PathOf("logs").c_str(), 0555);
       },
       false},
      {"an immutable MSGTXT.BBS",
       [](Scenario& s) { std::system(("chattr +i " + s.dir.PathOf("bbs/MSGTXT.BBS") + " 2>/dev/null").c_str()); }},
  };
  std::vector<int> users = {-1};
  if (::geteuid() == 0) users.push_back(kUnprivilegedUser);
  TempDir probe;
  const bool immutable = ::geteuid() == 0 && CanMakeImmutable(probe);
  int compared = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const Night& night : nights) {
      for (const Fault& fault : faults) {
        if (std::string(fault.what).find("immutable") != std::string::npos && !immutable) continue;
        for (const int user : users) {
          if (!fault.as_anyone && user < 0 && ::geteuid() == 0) continue;
          // An immutable file is the same for every user.
          if (std::string(fault.what).find("immutable") != std::string::npos && user >= 0) continue;
          SCOPED_TRACE(std::string(night.what) + ", " + fault.what + ", seed " + std::to_string(seed) +
                       (user >= 0 ? ", as an unprivileged user" : ""));
          BinaryRun runs[2];
          Lines logged[2];
          std::vector<Lines> ends[2];
          for (int which = 0; which < 2; ++which) {
            Scenario s;
            GeneratedBase(s, seed);
            s.WriteStandardControl();
            if (night.set_up) night.set_up(s);
            if (fault.set_up) fault.set_up(s);
            if (user >= 0) s.dir.GiveTo(user);
            Lines arguments = night.arguments;
            if (which == 0) arguments.push_back("--dry-run");
            const std::string texts_before = s.Texts();
            runs[which] = RunZelporBinary(s.dir.path(), arguments, nullptr, user);
            ends[which] = which == 0 ? PreviewedEnds(runs[0].standard_output)
                          : s.dir.Exists("bbs/ECHOMAIL.BBS") ? RewrittenEnds(s, texts_before)
                                                              : std::vector<Lines>{};
            // The log the control file names.
            const bool own_log = std::string(fault.what).find("log directory") != std::string::npos;
            logged[which] = which == 0 ? PreviewedLogLines(runs[0].standard_output)
                            : own_log  ? LastBlockBody(s.dir.Read("logs/zelpor.log"))
                                       : s.Body();
            if (fault.set_up && std::string(fault.what).find("immutable") != std::string::npos)
              std::system(("chattr -i " + s.dir.PathOf("bbs/MSGTXT.BBS")).c_str());
          }
          EXPECT_EQ(runs[0].exit_status, runs[1].exit_status)
              << runs[0].standard_output << "\n--- the run said:\n" << runs[1].standard_error;
          EXPECT_EQ(logged[0], logged[1]) << runs[0].standard_output;
          EXPECT_EQ(ends[0], ends[1]) << "the texts after: " << runs[0].standard_output;
          ++compared;
        }
      }
    }
  }
  std::printf("%d bases compared\n", compared);
}

}  // namespace
}  // namespace zelpor::testing
