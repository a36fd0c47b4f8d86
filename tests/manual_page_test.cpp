// zelpor(1) against the program: every option and every exit status the page
// documents is tried, and each try shows what the page says; a documented
// option or status without a row here, or a row the page does not document,
// fails, so that the page and the program cannot drift apart.
#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "sample/sample_base.h"
#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// Reads the whole page into one string, newlines kept, because the callers search it as raw roff
// source. A file that cannot be opened gives an empty string, so Tags finds nothing and the
// comparison with the rows fails.
std::string Page(const std::string& name = "zelpor.1") {
  std::ifstream in(std::string(ZELPOR_SOURCE_DIR) + "/docs/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A roff line as a reader sees it: no requests, no escapes, no quotes.
std::string Plain(std::string line) {
  // The space that ends each prefix keeps .B from matching a .BR line and .I from matching .IR.
  // Only the request is cut off; the text after it goes on to the escape handling below.
  for (const char* request : {".BR ", ".BI ", ".B ", ".RB ", ".IR ", ".I "}) {
    if (line.rfind(request, 0) == 0) line = line.substr(std::string(request).size());
  }
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A font change takes three characters, any other backslash is dropped alone and the character
    // after it stays. So "\fB\-n\fR" comes out as "-n": \fB is skipped, \- leaves the hyphen, n is
    // kept, and \fR is skipped.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'f') {
      // With i on the backslash, adding 2 lands on the font letter, and the ++i of the loop steps
      // past it.
      i += 2;  // a font change
    } else if (line[i] != '\\' && line[i] != '"') {
      plain += line[i];
    }
  }
  return plain;
}

// The lines that follow each .TP of a section, as plain text.
Lines Tags(const std::string& page, const std::string& section) {
  Lines tags;
  std::istringstream lines(page);
  bool in_section = false;
  bool next_is_tag = false;
  for (std::string line; std::getline(lines, line);) {
    // A heading must match to the last character, so one written with quotes or a trailing space
    // would not open the section. The next .SH of another name closes it again.
    if (line.rfind(".SH ", 0) == 0) in_section = line == ".SH " + section;
    if (!in_section) continue;
    // The flag still speaks of the line before, so this test must come before the flag is set anew
    // below. Swapped round, the .TP line itself would be taken as the tag.
    if (next_is_tag) tags.push_back(Plain(line));
    next_is_tag = line == ".TP";
  }
  return tags;
}

// Every option name a tag of OPTIONS names: "-h, --help, -?, /?" gives four.
std::set<std::string> OptionNames(const Lines& tags) {
  std::set<std::string> names;
  for (const std::string& tag : tags) {
    std::istringstream words(tag);
    // Names are split at commas, so a tag like "-C DIR, --directory=DIR" gives the pieces "-C DIR"
    // and " --directory=DIR", which the lines below trim to -C and --directory.
    for (std::string word; std::getline(words, word, ',');) {
      while (!word.empty() && word.front() == ' ') word.erase(0, 1);
      // Cuts off the value, whether it follows a space or an equals sign. Without either,
      // find_first_of gives npos and substr keeps the whole word.
      word = word.substr(0, word.find_first_of(" ="));
      if (!word.empty()) names.insert(word);
    }
  }
  return names;
}

// The page's option names and the keys of the rows are compared as sets first, which catches a gap
// on either side. Then the SYNOPSIS is checked, and last the rows are run against the program.
TEST(ManualPageTest, EveryDocumentedOptionDoesWhatThePageSays) {
  // set_up fills a fresh Scenario, the arguments go to one run in it, and check sees both the
  // directory as the run left it and what the run printed.
  struct Row {
    std::function<void(Scenario&)> set_up;
    Lines arguments;
    std::function<void(const Scenario&, const BinaryRun&)> check;
  };
  // The missing log stands as the evidence that the run ended before it began any work. The rows
  // below hold this lambda by reference, so it must outlive them.
  const auto nothing_opened = [](const Scenario& s, const BinaryRun& run) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG")) << "nothing is opened";
  };
  // The keys must be spelled as OptionNames returns them, without a value: the row for --wait runs
  // --wait=1, and the one for --directory runs --directory=board.
  const std::map<std::string, Row> rows = {
      {"-h", {SampleBase, {"-h"}, [&](const Scenario& s, const BinaryRun& run) {
                nothing_opened(s, run);
                EXPECT_NE(run.standard_output.find("Usage"), std::string::npos);
              }}},
      {"--help", {SampleBase, {"--help"}, [&](const Scenario& s, const BinaryRun& run) { nothing_opened(s, run); }}},
      {"-?", {SampleBase, {"-?"}, [&](const Scenario& s, const BinaryRun& run) { nothing_opened(s, run); }}},
      {"/?", {SampleBase, {"/?"}, [&](const Scenario& s, const BinaryRun& run) { nothing_opened(s, run); }}},
      {"-V", {SampleBase, {"-V"}, [&](const Scenario& s, const BinaryRun& run) {
                nothing_opened(s, run);
                EXPECT_NE(run.standard_output.find("1.07/t"), std::string::npos);
              }}},
      {"--version", {SampleBase, {"--version"}, [&](const Scenario& s, const BinaryRun& run) { nothing_opened(s, run); }}},
      {"-n", {SampleBase, {"-n"}, [](const Scenario& s, const BinaryRun& run) {
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG")) << "the preview writes nothing";
                EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
              }}},
      {"--dry-run", {SampleBase, {"--dry-run"}, [](const Scenario& s, const BinaryRun& run) {
                       EXPECT_EQ(run.exit_status, 0);
                       EXPECT_FALSE(s.dir.Exists("bbs/TRAFFIC.BBS"));
                     }}},
      {"-q", {[](Scenario& s) { SampleBase(s); s.dir.Write("ZELPOR.CTL", sample::SampleControlFile() + "Junk\r\n"); },
              {"-q", "RESET", "ALL"}, [](const Scenario&, const BinaryRun& run) {
                // Standard error must stay empty although set_up added a Junk line to the control
                // file.
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_EQ(run.standard_error, "") << "no warnings";
              }}},
      {"--quiet", {SampleBase, {"--quiet", "RESET", "ALL"}, [](const Scenario&, const BinaryRun& run) {
                     EXPECT_EQ(run.standard_error, "");
                   }}},
      {"--undo", {[](Scenario& s) { SampleBase(s); EXPECT_EQ(s.Run().exit_status, 0); }, {"--undo"},
                  [](const Scenario& s, const BinaryRun& run) {
                    EXPECT_EQ(run.exit_status, 0);
                    // rfind with position 0 can match only at the start, so this is a prefix test;
                    // the rest of the line varies from run to run. The run in set_up leaves the
                    // undo log that --undo works from.
                    EXPECT_EQ(run.standard_output.rfind("Undone: the run that began ", 0), 0u);
                    EXPECT_FALSE(s.dir.Exists("bbs/ZELPOR.UND"));
                  }}},
      {"-C", {[](Scenario& s) { sample::SampleBase().WriteTo(s.dir.PathOf("board/bbs"));
                               s.dir.Write("board/ZELPOR.CTL", sample::SampleControlFile()); },
              {"-C", "board"}, [](const Scenario& s, const BinaryRun& run) {
                // set_up puts the base and the control file under board/, so the run has to take
                // its directory from the option to find them.
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_TRUE(s.dir.Exists("board/ZELPOR.LOG")) << "worked in the directory";
              }}},
      {"--directory", {[](Scenario& s) { sample::SampleBase().WriteTo(s.dir.PathOf("board/bbs"));
                                        s.dir.Write("board/ZELPOR.CTL", sample::SampleControlFile()); },
                       {"--directory=board"}, [](const Scenario& s, const BinaryRun& run) {
                         EXPECT_EQ(run.exit_status, 0);
                         EXPECT_TRUE(s.dir.Exists("board/ZELPOR.LOG"));
                       }}},
      {"--wait", {SampleBase, {"--wait=1"}, [](const Scenario&, const BinaryRun& run) {
                    EXPECT_EQ(run.exit_status, 0) << "no other run: no wait";
                  }}},
  };
  const Lines tags = Tags(Page(), "OPTIONS");
  const std::set<std::string> documented = OptionNames(tags);
  std::set<std::string> tried;
  for (const auto& [name, row] : rows) tried.insert(name);
  EXPECT_EQ(documented, tried) << "an option the page documents and no row tries, or the other way";
  // The SYNOPSIS names every option by one of its names.
  const std::string page = Page();
  // Both headings must be there in this order. Without .SH SYNOPSIS, find gives npos and substr
  // throws std::out_of_range.
  const std::string synopsis = page.substr(page.find(".SH SYNOPSIS"), page.find(".SH DESCRIPTION") - page.find(".SH SYNOPSIS"));
  for (const std::string& tag : tags) {
    const std::string first = tag.substr(0, tag.find_first_of(", ="));
    std::string escaped;
    // The search is in raw roff, where an option's hyphens are written escaped, so --undo has to
    // be looked for as \-\-undo.
    for (char c : first) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(synopsis.find(escaped), std::string::npos) << first << " is not in the SYNOPSIS";
  }
  // A new Scenario for each row keeps a log or undo log left by one run from deciding the check of
  // the next.
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    Scenario s;
    row.set_up(s);
    const BinaryRun run = s.Run(row.arguments);
    row.check(s, run);
  }
}

TEST(ManualPageTest, EveryDocumentedExitStatusCanBeMet) {
  // What brings each status about.
  const auto held = [](Scenario& s, const Lines& arguments) {
    // The program locks the base directory itself, so the test takes the same lock on a descriptor
    // of that directory. LOCK_NB makes a lock already held fail the test instead of hanging it.
    const int directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
    // The run must end before the descriptor is closed, since closing it gives up the lock.
    const BinaryRun run = s.Run(arguments);
    ::close(directory);
    return run.exit_status;
  };
  // The keys are the tags as Plain leaves them, and each function returns the status it met. The
  // loop at the end prepares the sample base before it calls them.
  const std::map<std::string, std::function<int(Scenario&)>> rows = {
      {"0", [](Scenario& s) { return s.Run().exit_status; }},
      {"2 to 162", [](Scenario& s) {
         s.dir.Write("bbs/CONFIG.BBS", std::string(9710, 'c'));
         const int status = s.Run().exit_status;
         // A status outside the range becomes -1, which cannot pass for the 100 expected of this
         // row below.
         return status >= 2 && status <= 162 ? status : -1;
       }},
      {"33", [&](Scenario& s) { return held(s, {}); }},
      {"64", [](Scenario& s) { return s.Run({"--no-such-option"}).exit_status; }},
      {"65", [](Scenario& s) {
         s.dir.Write("bbs/ZELPOR.UND", "not an undo log at all, but a file of that name" + std::string(1040, 'x'));
         return s.Run().exit_status;
       }},
      {"66", [](Scenario& s) {
         // This run has to succeed first: it writes the undo log that is damaged next.
         EXPECT_EQ(s.Run().exit_status, 0);
         std::string texts = s.Texts();
         std::string bytes = s.dir.Read("bbs/ZELPOR.UND");
         // Flipping one bit changes the byte whatever it held. The index is 1640, so the undo log
         // must be at least 1641 bytes long.
         bytes[1040 + 600] ^= 0x10;  // the first entry damaged: its message is left alone
         s.dir.Write("bbs/ZELPOR.UND", bytes);
         return s.Run({"--undo"}).exit_status;
       }},
      {"255", [](Scenario& s) {
         // The signal goes out after 0.2 seconds, far inside the 30 the run may wait. The lock it
         // waits for is taken by the loop below, before this function is called.
         BinaryRun run = RunZelporBinary(s.dir.path(), {"--wait=30"}, [](pid_t child) {
           ::usleep(200000);
           ::kill(child, SIGTERM);
         });
         return run.exit_status;
       }},
  };
  const Lines tags = Tags(Page(), "EXIT STATUS");
  std::set<std::string> documented(tags.begin(), tags.end());
  // A fault of the program cannot be brought about from outside; the run in
  // process meets it (RunDriverTest.AFaultOfTheProgramEndsTheRunWithItsOwnStatus).
  EXPECT_EQ(documented.erase("70"), 1u);
  std::set<std::string> tried;
  for (const auto& [status, row] : rows) tried.insert(status);
  EXPECT_EQ(documented, tried) << "a status the page documents and no row brings about, or the other way";
  // --help ends with the same statuses, one a line.
  Scenario help;
  const std::string usage = help.Run({"--help"}).standard_output;
  // The text kept starts with the newline before the heading and includes the one after it, which
  // the search for the first status line needs.
  const std::string statuses = usage.substr(usage.find("\nExit status:\n"));
  for (const std::string& status : documented) {
    const std::string shown = status == "2 to 162" ? "2-162" : status;
    // The newline and space in front and the space behind make the number match whole: 0 is not
    // found inside 70.
    EXPECT_NE(statuses.find("\n " + shown + " "), std::string::npos) << shown << " is not in --help";
  }
  // 70 was erased from the documented set above, so the loop did not look for it.
  EXPECT_NE(statuses.find("\n 70 "), std::string::npos) << "70 is not in --help";
  for (const auto& [status, row] : rows) {
    SCOPED_TRACE(status);
    Scenario s;
    SampleBase(s);
    // -1 means that no lock is held, and the close below is skipped.
    int directory = -1;
    if (status == "255") {
      // The run waits for a lock held here, and is stopped while it waits.
      directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
      // Taken after SampleBase, which makes bbs, and before the row runs, so that the child finds
      // the lock held.
      EXPECT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
    }
    const int got = row(s);
    if (directory >= 0) ::close(directory);
    if (status == "2 to 162") {
      // std::stoi would read "2 to 162" as 2, so this row has its own expected value.
      EXPECT_EQ(got, 100);
    } else {
      EXPECT_EQ(got, std::stoi(status));
    }
  }
}

// What the page's DIAGNOSTICS and EXIT STATUS say goes to standard output,
// and which stops come with a stop line, against the program.
TEST(ManualPageTest, WhatGoesToStandardOutputIsWhatThePageSays) {
  const std::string page = Page();
  // Each claim must stand unbroken on one line of the page's source, because a line break inside
  // it would defeat the search.
  for (const char* claim : {"Standard output holds only the stop line, a report written there, or",
                            "Undone: the run that began ...", "zelpor: stopped by SIGTERM (255)",
                            "row 25, below the panel", "its line is on standard error alone"}) {
    std::string escaped;
    for (const char* c = claim; *c != '\0'; ++c) escaped += *c == '-' ? std::string("\\-") : std::string(1, *c);
    EXPECT_TRUE(page.find(claim) != std::string::npos || page.find(escaped) != std::string::npos) << claim;
  }
  struct Row {
    const char* what;
    std::function<void(Scenario&)> set_up;
    Lines arguments;
    int status;
    const char* output_starts;  // "" for none at all
    // Matched anywhere in standard error, while output_starts must match at the very beginning.
    const char* error;          // in standard error, or "" for none at all
  };
  const Row rows[] = {
      {"a good run", SampleBase, {}, 0, "", ""},
      {"a report written there", [](Scenario& s) { SampleBase(s); ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()); },
       {"REPORT"}, 0, "Zelpor v1.06/t", ""},
      {"--undo's one line", [](Scenario& s) { SampleBase(s); EXPECT_EQ(s.Run().exit_status, 0); }, {"--undo"}, 0,
       "Undone: the run that began ", ""},
      {"a stop with its stop line", [](Scenario& s) { SampleBase(s); s.dir.Write("bbs/CONFIG.BBS", "short"); }, {}, 100,
       "Runtime error 100 at ", "zelpor: CONFIG.BBS"},
      {"a -C directory that is missing: standard error alone", SampleBase, {"-C", "nowhere"}, 3, "",
       "zelpor: -C nowhere: no such directory (error 3)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scenario s;
    row.set_up(s);
    const BinaryRun run = s.Run(row.arguments);
    EXPECT_EQ(run.exit_status, row.status);
    // The empty case needs its own branch: an empty prefix matches any output, so the test below
    // would pass whatever was printed. The same holds for the error text.
    if (*row.output_starts == '\0') {
      EXPECT_EQ(run.standard_output, "");
    } else {
      EXPECT_EQ(run.standard_output.rfind(row.output_starts, 0), 0u) << run.standard_output;
    }
    if (*row.error == '\0') {
      EXPECT_EQ(run.standard_error, "");
    } else {
      EXPECT_NE(run.standard_error.find(row.error), std::string::npos) << run.standard_error;
    }
  }
  // A stop by a signal: no stop line, and the one line on standard error.
  Scenario s;
  SampleBase(s);
  const int directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
  // An ASSERT, because without the lock the run would have nothing to wait for and could end
  // before the signal came.
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  const BinaryRun stopped = RunZelporBinary(s.dir.path(), {"--wait=30"}, [](pid_t child) {
    ::usleep(200000);
    ::kill(child, SIGTERM);
  });
  ::close(directory);
  EXPECT_EQ(stopped.exit_status, 255);
  EXPECT_EQ(stopped.standard_output, "");
  EXPECT_NE(stopped.standard_error.find("zelpor: stopped by SIGTERM (255)\n"), std::string::npos)
      << stopped.standard_error;
}

// zelpor-sample(1) against zelpor-sample, the same way.
TEST(ManualPageTest, TheSampleWritersPageSaysWhatItDoes) {
  // The sample writer is looked for beside the main binary: a path /b/zelpor is cut at its last
  // slash and becomes /b/zelpor-sample.
  const std::string program = std::string(ZELPOR_BINARY).substr(0, std::string(ZELPOR_BINARY).rfind('/')) +
                              "/zelpor-sample";
  const auto run = [&](const TempDir& dir, const Lines& arguments) {
    ChildOptions options;
    options.arguments = arguments;
    return RunChild(program, dir.path(), options);
  };
  // Each function makes its own TempDir, so a file one of them writes cannot make another's write
  // be refused or accepted.
  const std::map<std::string, std::function<void()>> options = {
      {"-f", [&] {
         TempDir dir;
         dir.Write("ZELPOR.CTL", "mine");
         EXPECT_EQ(run(dir, {"write", "-f", "."}).exit_status, 0);
         // The file was there before with other content, so a change shows that -f replaced it,
         // which the exit status alone would not.
         EXPECT_NE(dir.Read("ZELPOR.CTL"), "mine");
       }},
      {"--force", [&] {
         TempDir dir;
         dir.Write("bbs/MSGTXT.BBS", "mine");
         EXPECT_EQ(run(dir, {"write", "--force", "."}).exit_status, 0);
       }},
      {"-h", [&] { TempDir dir; EXPECT_NE(run(dir, {"-h"}).standard_output.find("Usage"), std::string::npos); }},
      {"--help", [&] { TempDir dir; EXPECT_EQ(run(dir, {"--help"}).exit_status, 0); }},
      {"-V", [&] { TempDir dir; EXPECT_NE(run(dir, {"-V"}).standard_output.find("1.07/t"), std::string::npos); }},
      {"--version", [&] { TempDir dir; EXPECT_EQ(run(dir, {"--version"}).exit_status, 0); }},
  };
  // Writing into an empty directory gives 0, comparing an empty directory with the sample gives 1,
  // and leaving out the directory gives 2.
  const std::map<std::string, std::function<int()>> statuses = {
      {"0", [&] { TempDir dir; return run(dir, {"write", "."}).exit_status; }},
      {"1", [&] { TempDir dir; return run(dir, {"compare", "."}).exit_status; }},
      {"2", [&] { TempDir dir; return run(dir, {"write"}).exit_status; }},
  };
  const std::string page = Page("zelpor-sample.1");
  std::set<std::string> documented = OptionNames(Tags(page, "OPTIONS"));
  std::set<std::string> tried;
  for (const auto& [name, check] : options) tried.insert(name);
  EXPECT_EQ(documented, tried);
  const Lines status_tags = Tags(page, "EXIT STATUS");
  std::set<std::string> met;
  for (const auto& [status, bring_about] : statuses) met.insert(status);
  // Compared as whole sets, so a status on the page without a row fails just as a row without a
  // status does.
  EXPECT_EQ(std::set<std::string>(status_tags.begin(), status_tags.end()), met);
  for (const auto& [name, check] : options) {
    SCOPED_TRACE(name);
    check();
  }
  for (const auto& [status, bring_about] : statuses) {
    SCOPED_TRACE(status);
    EXPECT_EQ(bring_about(), std::stoi(status));
  }
}

}  // namespace
}  // namespace zelpor::testing
