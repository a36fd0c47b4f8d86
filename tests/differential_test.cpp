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

// Who owns a symbolic link a fault makes.
enum class LinkOwner { kTheUser, kRoot, kAnotherUser };
constexpr uid_t kAnotherUser = 4242;

struct Fault {
  const char* what;
  std::function<void(Scenario&)> set_up;
  bool as_anyone = true;  // also meaningful when root runs
  // Makes writable what set_up made unwritable: the run the preview's "what
  // if" part must match.
  std::function<void(Scenario&)> mend = nullptr;
  const char* link = nullptr;  // the name set_up made a symbolic link
  LinkOwner link_owner = LinkOwner::kTheUser;
  unsigned seeds = 6;
};

// The file moved to another directory, and a link to it in its place; a
// file that is not there is linked to all the same (a dangling link).
void LinkAway(Scenario& s, const std::string& name) {
  const std::string target = s.dir.PathOf("elsewhere/" + std::filesystem::path(name).filename().string());
  s.dir.MakeDirectory("elsewhere");
  if (s.dir.Exists(name)) std::filesystem::rename(s.dir.PathOf(name), target);
  std::filesystem::create_symlink(target, s.dir.PathOf(name));
}

// Every file in the base and its directory as the DOS read-only attribute
// and the kernel have a base nobody may write.
void BaseReadOnly(Scenario& s, bool read_only) {
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.PathOf("bbs")))
    ::chmod(entry.path().c_str(), read_only ? 0444 : 0644);
  ::chmod(s.dir.PathOf("bbs").c_str(), read_only ? 0555 : 0755);
}

// The preview's own part, and the part after "If ... could be written, the
// run would go on:" (empty when there is none).
std::pair<std::string, std::string> SplitWhatIf(const std::string& output) {
  const std::size_t mark = output.find(" could be written, the run would go on:\n");
  if (mark == std::string::npos) return {output, ""};
  const std::size_t start = output.rfind("\nIf ", mark);
  return {output.substr(0, start), output.substr(start)};
}

// The status a part of the preview says the run ends with.
int PreviewedStatus(const std::string& part) {
  const std::size_t at = part.find("The run would stop here with ");
  return at == std::string::npos ? 0 : std::atoi(part.c_str() + at + 29);
}

// chattr on a file: whether it did it (a file system may not have the flag).
bool Chattr(const std::string& flag, const std::string& path) {
  return std::system(("chattr " + flag + " " + path + " 2>/dev/null").c_str()) == 0;
}

bool CanMakeImmutable(const TempDir& dir) {
  dir.Write("probe", "x");
  const bool can = Chattr("+i", dir.PathOf("probe"));
  if (can) {
    EXPECT_TRUE(Chattr("-i", dir.PathOf("probe")));
  }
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
      {"a read-only MSGTXT.BBS", [](Scenario& s) { s.dir.MakeReadOnly("bbs/MSGTXT.BBS"); }, true,
       [](Scenario& s) { ::chmod(s.dir.PathOf("bbs/MSGTXT.BBS").c_str(), 0644); }},
      {"a read-only TRAFFIC.BBS",
       [](Scenario& s) {
         s.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\0'));
         s.dir.MakeReadOnly("bbs/TRAFFIC.BBS");
       }, true,
       [](Scenario& s) { ::chmod(s.dir.PathOf("bbs/TRAFFIC.BBS").c_str(), 0644); }},
      {"a QuickBBS_Path that is not there",
       [](Scenario& s) { s.WriteStandardControl({"QuickBBS_Path elsewhere"}); }},
      {"a log directory that may not be written",
       [](Scenario& s) {
         s.WriteStandardControl({"LogFile_Path logs/zelpor.log"});
         s.dir.MakeDirectory("logs");
         ::chmod(s.dir.PathOf("logs").c_str(), 0555);
       },
       false, [](Scenario& s) { ::chmod(s.dir.PathOf("logs").c_str(), 0755); }},
      {"an immutable MSGTXT.BBS",
       [](Scenario& s) { EXPECT_TRUE(Chattr("+i", s.dir.PathOf("bbs/MSGTXT.BBS"))); },
       true, [](Scenario& s) { EXPECT_TRUE(Chattr("-i", s.dir.PathOf("bbs/MSGTXT.BBS"))); }},
      {"a base its user may not write", [](Scenario& s) { BaseReadOnly(s, true); }, true,
       [](Scenario& s) { BaseReadOnly(s, false); }},
  };
  std::vector<Fault> all(std::begin(faults), std::end(faults));
  // Every file the run opens reached through a link: the user's own, root's,
  // another user's; the log and the report also through a dangling one.
  static const char* const kLinked[] = {"bbs/MSGTXT.BBS", "bbs/MSGHDR.BBS", "bbs/ECHOMAIL.BBS", "bbs/TRAFFIC.BBS",
                                        "ZELPOR.LOG",     "ZELPOR.CTL",     "WEEK.TXT"};
  static const char* const kOwners[] = {"the user's", "root's", "another user's"};
  static std::vector<std::string> names;
  names.reserve(64);
  for (const char* linked : kLinked) {
    for (int owner = 0; owner < 3; ++owner) {
      for (const bool dangling : {false, true}) {
        const bool may_dangle = std::string(linked) == "ZELPOR.LOG" || std::string(linked) == "WEEK.TXT";
        if (dangling && (!may_dangle || owner != 0)) continue;
        const std::string name = linked;
        names.push_back(name + " through " + (dangling ? "a dangling" : std::string(kOwners[owner])) + " link");
        Fault fault{names.back().c_str(), [name, dangling](Scenario& s) {
                      if (name == "bbs/TRAFFIC.BBS") s.dir.Write(name, std::string(400, '\0'));
                      if (name == "ZELPOR.LOG" && !dangling) s.dir.Write(name, "an old log\r\n");
                      if (name == "WEEK.TXT" && !dangling) s.dir.Write(name, "last week\r\n");
                      LinkAway(s, name);
                      if (dangling) ::unlink(s.dir.PathOf("elsewhere/" + name).c_str());
                    }};
        fault.link = linked;
        fault.link_owner = static_cast<LinkOwner>(owner);
        fault.seeds = 2;
        all.push_back(fault);
      }
    }
  }
  std::vector<int> users = {-1};
  if (::geteuid() == 0) users.push_back(kUnprivilegedUser);
  TempDir probe;
  const bool immutable = ::geteuid() == 0 && CanMakeImmutable(probe);
  int compared = 0;
  int what_ifs = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const Night& night : nights) {
      for (const Fault& fault : all) {
        if (seed > fault.seeds) continue;
        if (std::string(fault.what).find("immutable") != std::string::npos && !immutable) continue;
        for (const int user : users) {
          if (!fault.as_anyone && user < 0 && ::geteuid() == 0) continue;
          // An immutable file is the same for every user.
          if (std::string(fault.what).find("immutable") != std::string::npos && user >= 0) continue;
          SCOPED_TRACE(std::string(night.what) + ", " + fault.what + ", seed " + std::to_string(seed) +
                       (user >= 0 ? ", as an unprivileged user" : ""));
          // The preview, the run, and the run with what the fault made
          // unwritable writable again.
          BinaryRun runs[3];
          Lines logged[3];
          std::vector<Lines> ends[3];
          Lines what_if_logged;
          std::vector<Lines> what_if_ends;
          const bool own_log = std::string(fault.what).find("log directory") != std::string::npos;
          for (int which = 0; which < (fault.mend ? 3 : 2); ++which) {
            Scenario s;
            GeneratedBase(s, seed);
            s.WriteStandardControl();
            if (night.set_up) night.set_up(s);
            if (fault.set_up) fault.set_up(s);
            if (user >= 0) s.dir.GiveTo(user);
            if (fault.link != nullptr && fault.link_owner != LinkOwner::kTheUser) {
              const uid_t owner = fault.link_owner == LinkOwner::kRoot ? 0 : kAnotherUser;
              ASSERT_EQ(::lchown(s.dir.PathOf(fault.link).c_str(), owner, owner), 0);
            }
            if (which == 2) fault.mend(s);
            Lines arguments = night.arguments;
            if (which == 0) arguments.push_back("--dry-run");
            const std::string texts_before = s.Texts();
            runs[which] = RunZelporBinary(s.dir.path(), arguments, nullptr, user);
            const auto [preview, what_if] = SplitWhatIf(runs[0].standard_output);
            const bool has_list = s.dir.Exists("bbs/ECHOMAIL.BBS");
            ends[which] = which == 0 ? PreviewedEnds(preview)
                          : has_list ? RewrittenEnds(s, texts_before)
                                     : std::vector<Lines>{};
            // The log the control file names.
            logged[which] = which == 0 ? PreviewedLogLines(preview)
                            : own_log  ? LastBlockBody(s.dir.Read("logs/zelpor.log"))
                                       : s.Body();
            if (which == 0) {
              // Its "what if" part, checked against the third run.
              what_if_ends = PreviewedEnds(what_if);
              what_if_logged = PreviewedLogLines(what_if);
            }
            if (fault.set_up && std::string(fault.what).find("immutable") != std::string::npos) {
              EXPECT_TRUE(Chattr("-i", s.dir.PathOf("bbs/MSGTXT.BBS")));
            }
          }
          const auto [preview, what_if] = SplitWhatIf(runs[0].standard_output);
          EXPECT_EQ(PreviewedStatus(preview), runs[1].exit_status) << preview;
          EXPECT_EQ(runs[0].exit_status, runs[1].exit_status)
              << runs[0].standard_output << "\n--- the run said:\n" << runs[1].standard_error;
          EXPECT_EQ(logged[0], logged[1]) << runs[0].standard_output;
          EXPECT_EQ(ends[0], ends[1]) << "the texts after: " << runs[0].standard_output;
          // Stopped because it may not write: what it would do if it could.
          const bool refused = fault.mend && runs[1].exit_status == 5;
          EXPECT_EQ(!what_if.empty(), refused) << runs[0].standard_output;
          if (refused) {
            EXPECT_EQ(PreviewedStatus(what_if), runs[2].exit_status) << what_if << runs[2].standard_error;
            EXPECT_EQ(what_if_logged, logged[2]) << what_if;
            EXPECT_EQ(what_if_ends, ends[2]) << what_if;
            ++what_ifs;
          }
          ++compared;
        }
      }
    }
  }
  std::printf("%d bases compared, %d of them also as if writable\n", compared, what_ifs);
  EXPECT_GT(what_ifs, 0);
  // The case that needs root and a file system with the flag shows as
  // skipped where it could not run, after every other case has.
  if (!immutable) GTEST_SKIP() << "the immutable MSGTXT.BBS was not tried: it needs root and chattr +i";
}

}  // namespace
}  // namespace zelpor::testing
