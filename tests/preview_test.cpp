// The preview and what a run tells the sysop on standard error, through the
// real binary.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "sample/sample_base.h"
#include "testing/child_process.h"
#include "testing/scenario.h"

namespace zelpor::testing {
namespace {

using Lines = std::vector<std::string>;

// Every file below the directory with its bytes, and its mode bits.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    // Keeps the slash after the directory's path as the start of the key: with the directory
    // /tmp/x, the entry /tmp/x/bbs/MSGHDR.BBS becomes "/bbs/MSGHDR.BBS". The read below drops that
    // slash again, because Read takes a name relative to the directory.
    const std::string name = entry.path().string().substr(dir.path().size());
    struct stat st;
    ::stat(entry.path().c_str(), &st);
    // st_mode holds the file type as well as the permission bits, so a file replaced by a
    // directory changes the value too. A directory is entered with its mode and no bytes, which
    // makes a new empty directory show up as an extra key. Owners and times are not part of the
    // value, so a change to those alone goes unnoticed.
    files[name] = std::to_string(st.st_mode) + ":" + (entry.is_regular_file() ? dir.Read(name.substr(1)) : "");
  }
  return files;
}

// Each command line gets its own sample base, and the directory is compared before and after, so a
// case that opened a log or made a file on its way to the usage text or the refusal would fail.
TEST(OptionsTest, HelpVersionAndUnknownOptionsTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    // Both texts are prefixes. An empty one matches whatever was printed, so it does not assert
    // that the stream is empty.
    const char* output_starts;
    const char* error_starts;
  };
  // The row with --help and --x expects 64: a command line is refused for an unknown option even
  // where help is asked for before it. The row with RESET and --help shows that help takes
  // precedence over a command word.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: zelpor ", ""},
      {{"-h"}, 0, "Usage: zelpor ", ""},
      {{"-?"}, 0, "Usage: zelpor ", ""},
      {{"/?"}, 0, "Usage: zelpor ", ""},
      {{"--version"}, 0, "zelpor 1.07/t\nCopyright 2026 The Zelpor developers\nLicensed under the MIT licence.\n", ""},
      {{"-V"}, 0, "zelpor 1.07/t\n", ""},
      {{"RESET", "--help"}, 0, "Usage: zelpor ", ""},
      {{"REPORT", "--frobnicate", "X"}, 64, "", "zelpor: unknown option --frobnicate"},
      {{"-C", "nowhere"}, 3, "", "zelpor: -C nowhere: no such directory (error 3)"},
      {{"--frobnicate"}, 64, "", "zelpor: unknown option --frobnicate"},
      {{"-x", "REPORT"}, 64, "", "zelpor: unknown option -x"},
      {{"--help", "--x"}, 64, "", "zelpor: unknown option --x"},
      {{"--wait=soon"}, 64, "", "zelpor: --wait needs a whole number of seconds"},
      // --undo puts back the last run whatever its command: a word beside it is refused, not dropped.
      {{"--undo", "RESET"}, 64, "", "zelpor: --undo takes no command word (\"RESET\")"},
      {{"REPORT", "x", "--undo"}, 64, "", "zelpor: --undo takes no command word (\"REPORT x\")"},
      {{"--undo", "x", "y", "z"}, 64, "", "zelpor: --undo takes no command word (\"x y z\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Scenario s;
    SampleBase(s);
    const auto before = Snapshot(s.dir);
    const BinaryRun run = s.Run(c.arguments);
    EXPECT_EQ(run.exit_status, c.status);
    // rfind with position 0 can match at the very start and nowhere else, so this is a starts-with
    // test; any other outcome is npos, not 0.
    EXPECT_EQ(run.standard_output.rfind(c.output_starts, 0), 0u) << run.standard_output;
    EXPECT_EQ(run.standard_error.rfind(c.error_starts, 0), 0u) << run.standard_error;
    EXPECT_EQ(Snapshot(s.dir), before) << "every file byte-identical, none made";
  }
}

// The case whose MSGHDR.BBS is named in lower case: the name it matched is shown.
constexpr char kLowerCase[] = "a file of the base in lower case";

// The base and ZELPOR.CTL lie one level down, in site, while the binary starts above them. A case
// reaches them just through its directory option, which is what most of the rows vary.
TEST(CommandLineTest, EachLineRunsWhatItSays) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // run in the directory above the base's
    int status;
    // Checked through site/ZELPOR.LOG: the log must exist afterwards exactly when this is true.
    bool run;                // the listed messages were handled
    const char* output;      // in standard output, or ""
    // Unlike the output text, an empty string here is strict: standard error must then be empty.
    const char* error;       // in standard error, or ""
  };
  // "-C site -C ." ends in site, since the second is taken from the first. "--di" fits --directory
  // alone, while "--d" fits --dry-run as well and is refused with 64. The long report name is cut
  // after "weekly-traffic-report-of-the-b", which is 30 characters. In "-qC" the flag and the
  // option share one dash, and the next word is the directory.
  const Case cases[] = {
      {"-C DIR", {"-C", "site"}, 0, true, "", ""},
      {"--directory=DIR after the command", {"RESET", "--directory=site"}, 0, true, "", ""},
      {"a word that is no command", {"-Csite", "REPROT", "r.txt"}, 0, true, "",
       "zelpor: warning: \"REPROT r.txt\" is no command"},
      {"RESET with a second word", {"-C", "site", "RESET", "ALL"}, 0, true, "", "\"RESET ALL\" is no command"},
      {"-q silences it", {"-qC", "site", "RESET", "ALL"}, 0, true, "", ""},
      {"a report name past 30 characters", {"-Csite", "REPORT", "weekly-traffic-report-of-the-board.txt"}, 0, true, "",
       "zelpor: warning: the report name is cut to its first 30 characters: \"weekly-traffic-report-of-the-b\""},
      {"the preview after the command", {"-C", "site", "RESET", "-n"}, 0, false,
       "RESET: every counter in TRAFFIC.BBS would be set to zero.", ""},
      {"an unknown option after the command", {"-C", "site", "RESET", "-x"}, 64, false, "", "unknown option -x"},
      {"--help anywhere", {"-C", "site", "RESET", "--help"}, 0, false, "Usage: zelpor", ""},
      {"each -C from the one before", {"-C", "site", "-C", "."}, 0, true, "", ""},
      {"a chained -C that is missing", {"-Csite", "-C", "nowhere"}, 3, false, "",
       "zelpor: -C nowhere: no such directory (error 3)"},
      {"a long option by a unique prefix", {"--di=site", "--dry"}, 0, false,
       "In all: ", ""},
      {"an ambiguous prefix", {"--d=site"}, 64, false, "",
       "zelpor: --d is ambiguous: it may be --dry-run --directory; zelpor --help lists the options"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    // The qualified SampleBase yields a base that can be written to a chosen path. The one taking
    // a Scenario, used by other tests here, puts the files in bbs directly under the scenario's
    // directory, where no directory option would be needed.
    sample::SampleBase().WriteTo(s.dir.PathOf("site/bbs"));
    s.dir.Write("site/ZELPOR.CTL", sample::SampleControlFile());
    // Taken after the last file of the set-up is written; a snapshot taken earlier would report
    // the set-up itself as a change.
    const auto before = Snapshot(s.dir);
    const BinaryRun run = s.Run(c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.standard_output << run.standard_error;
    EXPECT_NE(run.standard_output.find(c.output), std::string::npos) << run.standard_output;
    // find with an empty text succeeds at 0, so silence needs a branch of its own with an exact
    // comparison.
    if (*c.error == '\0') {
      EXPECT_EQ(run.standard_error, "");
    } else {
      EXPECT_NE(run.standard_error.find(c.error), std::string::npos) << run.standard_error;
    }
    EXPECT_EQ(s.dir.Exists("site/ZELPOR.LOG"), c.run);
    EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG")) << "nothing in the directory it was started in";
    // A case that handles messages rewrites the base and makes a log, so comparing the directory
    // makes sense just for the others.
    if (!c.run) {
      EXPECT_EQ(Snapshot(s.dir), before) << "nothing written";
    }
  }
}

// The board's directory on a read-only mount and its base on a writable one
// (the shipped unit's ProtectSystem=strict with the log left at its default
// ZELPOR.LOG, or any read-only bind mount): the preview's status and reason
// are the run's, for root and for a user who may not write there either.
TEST(PreviewTest, OnAReadOnlyMountThePreviewStopsAsTheRunDoes) {
  // Being root is not enough, as a container may still refuse a new mount namespace, so unshare is
  // tried out first. The namespace keeps the mounts made below private to the script: they vanish
  // when its shell ends and are not seen by the rest of the system.
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and a mount namespace of its own (unshare -m)";
  // One text is looked for in both outputs, after "zelpor: " in the run's and after "The run would
  // stop here with 150: " in the preview's, so the two cannot drift apart unnoticed.
  const std::string reason = "ZELPOR.LOG: cannot create: the disk is write-protected (error 150)";
  for (const bool as_root : {true, false}) {
    SCOPED_TRACE(as_root ? "as root" : "as an unprivileged user");
    Scenario s;
    SampleBase(s);
    // The base is the user's; the board's directory, where the log would be
    // made, root's, as the unit's WorkingDirectory may be.
    if (!as_root) s.dir.GiveTo(kUnprivilegedUser);
    // Has to follow GiveTo, which would otherwise hand the top directory to the user again. Owned
    // by root with mode 0755, it can be entered and read by the user, but no file can be made in
    // it.
    ASSERT_EQ(::chown(s.dir.path().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(s.dir.path().c_str(), 0755), 0);
    // A second directory outside the read-only mount, since the results could not be written into
    // the first. The shell opens the redirections as root before setpriv starts, so the
    // unprivileged user needs no access to this directory.
    TempDir out;
    const std::string d = s.dir.path();
    // Put in front of each call of the binary, and empty for root. Clearing the supplementary
    // groups matters because root's groups could otherwise still grant access that the user does
    // not have.
    const std::string as_user =
        as_root ? "" : "setpriv --reuid=" + std::to_string(kUnprivilegedUser) + " --regid=" +
                           std::to_string(kUnprivilegedUser) + " --clear-groups ";
    // A directory must be a mount point before it can be remounted read-only, hence the bind of
    // each path onto itself. The bbs mount comes second, on top of the read-only one, to be
    // writable again. The cd has to follow the mounts, or the working directory would still be the
    // writable one underneath. The dollar sign is escaped because system's own shell reads the
    // double-quoted script first and would put in its own status instead of the run's.
    const std::string script = "mount --bind '" + d + "' '" + d + "' && mount -o remount,bind,ro '" + d +
                               "' && mount --bind '" + d + "/bbs' '" + d + "/bbs' && mount -o remount,bind,rw '" +
                               d + "/bbs' && cd '" + d + "' && { " + as_user + ZELPOR_BINARY + " -n > '" +
                               out.PathOf("preview") + "' 2>&1; " + as_user + ZELPOR_BINARY + " > '" +
                               out.PathOf("run") + "' 2> '" + out.PathOf("error") + "'; echo \\$? > '" +
                               out.PathOf("status") + "'; }";
    // The script ends with echo, so a 0 here means that the mounts and the cd worked. The run's
    // own status is read from the file, where 150 is expected.
    ASSERT_EQ(std::system(("unshare -m sh -c \"" + script + "\"").c_str()), 0);
    EXPECT_EQ(out.Read("status"), "150\n");
    EXPECT_NE(out.Read("error").find("zelpor: " + reason), std::string::npos) << out.Read("error");
    EXPECT_NE(out.Read("preview").find("The run would stop here with 150: " + reason), std::string::npos)
        << out.Read("preview");
    // Looked at from outside the namespace, where the directory is no longer covered by the
    // mounts.
    EXPECT_FALSE(s.dir.Exists("ZELPOR.LOG"));
  }
}

// REPORT while ECHOMAIL.BBS is there writes no report: the settings part of
// the preview says so, as its summary does, and never that the run makes it.
TEST(PreviewTest, AReportNotWrittenTonightIsSaidToBeNone) {
  // Both halves use the same command line and differ just in the list, so each message has to be
  // present in one half and absent in the other.
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "ECHOMAIL.BBS there" : "no ECHOMAIL.BBS");
    Scenario s;
    SampleBase(s);
    if (!listed) {
      ASSERT_EQ(::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str()), 0);
    }
    const BinaryRun preview = s.Run({"-n", "REPORT", "r.txt"});
    EXPECT_EQ(preview.exit_status, 0);
    // Comparing the result of the search with !listed tests both directions at once: the text must
    // be there without the list and must not be there with it. The name typed as r.txt is shown
    // and made as R.TXT.
    EXPECT_EQ(preview.standard_output.find("R.TXT, made by the run") != std::string::npos, !listed)
        << preview.standard_output;
    EXPECT_EQ(preview.standard_output.find("  the report    \"R.TXT\": none tonight: ECHOMAIL.BBS is there") !=
                  std::string::npos,
              listed)
        << preview.standard_output;
    // The real run follows in the same directory and confirms what the preview said. It finds the
    // base as it was set up, because the preview before it writes nothing.
    ASSERT_EQ(s.Run({"REPORT", "r.txt"}).exit_status, 0);
    EXPECT_EQ(s.dir.Exists("R.TXT"), !listed);
  }
}

// Each case previews a fresh sample base and is held to three things: the texts it must show, an
// empty standard error, and a directory identical to the one before.
TEST(PreviewTest, ShowsWhatTheRunWouldDoAndWritesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool read_only;
    // The preview's own exit status, which is that of the predicted run: the read-only base gives
    // 5 even though the preview carries on and shows the rest.
    int status;
    // Each text is searched for on its own, so the order between them is not tested, just the
    // order within one text.
    std::vector<std::string> shown;
    // Rows that leave it out get a null pointer, which skips the check; an empty string would be
    // found in any output and fail.
    const char* not_shown = nullptr;
  };
  // In the first row the kinds add up to the total: 3 Normal, 2 Normal-Shifted, 1 Complex and 1
  // Complex-Shifted make the 7 that would be rewritten.
  const Case cases[] = {
      {"a night's run", {"--dry-run"}, false, 0,
       {"Settings, as the run takes them from ZELPOR.CTL:\n  QuickBBS_Path   \"bbs\\\"  (line 2)\n",
        "  MSGTXT.BBS    bbs/MSGTXT.BBS, 5120 bytes\n", "  TRAFFIC.BBS   missing: the run makes it when it needs it\n",
        "  10 listed messages\n", "What the run writes besides:\n  the log       ZELPOR.LOG, made by the run\n",
        " % MSG #101, Board #3 * FidoNet Sysops * Normal Done.\n  before:\n",
        "    | --- QuickBBS 2.76 * Zelpor 1.07/t\n", " ! MSG #105, Board #3 * FidoNet Sysops * Processing Failed\n  its end, left as it is:\n",
        "In all: 7 would be rewritten (3 Normal, 2 Normal-Shifted, 1 Complex, 1 Complex-Shifted), 1 would fail"}},
      {"a read-only base", {"-n"}, true, 5,
       {"MSGTXT.BBS, 5120 bytes, no write permission: the run would stop with 5\n",
        "The run would stop here with 5: MSGHDR.BBS (bbs/MSGHDR.BBS): cannot open for writing: no write permission "
        "(error 5)\n",
        // And what it would do if it could.
        "\nIf bbs/MSGHDR.BBS, bbs/MSGTXT.BBS, bbs/ECHOMAIL.BBS and bbs/CONFIG.BBS could be written, the run would go "
        "on:\n\nWhat the run would log:\n % MSG #101, Board #3 * FidoNet Sysops * Normal Done.\n",
        "In all: 7 would be rewritten"}},
      {"RESET", {"-n", "RESET"}, false, 0, {"RESET: every counter in TRAFFIC.BBS would be set to zero.\n"}},
      {kLowerCase, {"-n"}, false, 0, {"  MSGHDR.BBS    bbs/msghdr.bbs (in DOS terms bbs\\MSGHDR.BBS), 2244 bytes\n"}},
      {"REPORT while ECHOMAIL.BBS is there", {"-n", "REPORT", "X.TXT"}, false, 0,
       {"  the report    \"X.TXT\": none tonight: ECHOMAIL.BBS is there, and the run rewrites the listed messages "
        "instead\n",
        "\nWhat the run would write on standard error:\n  zelpor: warning: no report was written: ECHOMAIL.BBS is "
        "there"}},
      // A RESET has no report name to cut.
      {"RESET with a long second word", {"-n", "RESET", std::string(40, 'W')}, false, 0,
       {"\nWhat the run would write on standard error:\n"}, "report name"},
      // 30 characters are kept whole: nothing is cut, nothing said.
      {"REPORT with a name of 30 characters", {"-n", "REPORT", std::string(30, 'W')}, false, 0,
       {"\nWhat the run would write on standard error:\n"}, "report name"},
      {"--undo with nothing to undo", {"--undo", "-n"}, false, 0,
       {" @ ZELPOR.UND File Missing, Nothing To Undo\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The read-only base is also previewed as an unprivileged user, where
    // opening a file for writing is refused by the kernel.
    std::vector<int> users = {-1};
    // Just root can start the binary as another user. Without root the case is still run once, as
    // whoever runs the tests; -1 stands for no change of user.
    if (c.read_only && ::geteuid() == 0) users.push_back(kUnprivilegedUser);
    for (const int user : users) {
      SCOPED_TRACE(user == -1 ? "as this user" : "as an unprivileged user");
      Scenario s;
      SampleBase(s);
      // This compares addresses, not text. It holds because the row uses the kLowerCase array
      // itself; a row with the same words written out as a literal would not be recognised, and
      // the file would keep its upper-case name.
      if (c.what == kLowerCase)
        std::filesystem::rename(s.dir.PathOf("bbs/MSGHDR.BBS"), s.dir.PathOf("bbs/msghdr.bbs"));
      if (c.read_only) {
        for (const char* file : {"bbs/MSGHDR.BBS", "bbs/MSGTXT.BBS", "bbs/ECHOMAIL.BBS", "bbs/CONFIG.BBS"})
          s.dir.MakeReadOnly(file);
      }
      // Stands after the rename and the mode changes, so that the user is given the files as the
      // case needs them, and before the snapshot, so that it does not count as a change.
      if (user >= 0) s.dir.GiveTo(user);
      const auto before = Snapshot(s.dir);
      // Called directly because the user can be passed here; the Run calls elsewhere in these
      // tests take arguments alone.
      const BinaryRun run = RunZelporBinary(s.dir.path(), c.arguments, nullptr, user);
      EXPECT_EQ(run.exit_status, c.status);
      for (const std::string& text : c.shown) EXPECT_NE(run.standard_output.find(text), std::string::npos) << text;
      if (c.not_shown != nullptr) {
        EXPECT_EQ(run.standard_output.find(c.not_shown), std::string::npos);
      }
      // Holds even for rows where a warning is expected: the preview puts what the run would say
      // on standard error into its own standard output, under a heading.
      EXPECT_EQ(run.standard_error, "");
      EXPECT_EQ(Snapshot(s.dir), before) << "every file byte-identical, none made";
    }
  }
}

// The closing lines come from as far back as they reach: here from the
// first of four records, two before those the rewrite changes, past one that
// holds a line end of its own.
TEST(PreviewTest, ClosingLinesReachBackPastTheRecordsTheRewriteChanges) {
  Scenario s;
  s.base.Board(1, "General");
  // The first three records are full, with 255 bytes each: 8 + 247, 6 + 249 and 255. The third has
  // no line end at all, so "--- OLD" at the start of the fourth continues a line that began in the
  // second.
  s.base.Add({.number = 1, .board = 1,
              .records = {"one\rtwo\r" + std::string(247, 'p'), "three\r" + std::string(249, 'q'), std::string(255, 'r'),
                          "--- OLD\r * Origin: Home\r"}});
  s.WriteBase();
  s.WriteStandardControl();
  const BinaryRun run = s.Run({"-n"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_output;
  // The common start of both views, left without a final line end because "--- OLD" or "--- NEW
  // 2.0" goes on in the same line. With it the four closing lines are "two", the p's with "three",
  // the q's and r's with the tear line, and the origin line. "one" is the fifth from the end and
  // is not shown.
  const std::string lines = "    | two\n    | " + std::string(247, 'p') + "three\n    | " + std::string(249, 'q') +
                            std::string(255, 'r');
  // The heading is part of the searched text, so the excerpt must begin with "two" at once; a line
  // too many would break the match.
  EXPECT_NE(run.standard_output.find("  before:\n" + lines + "--- OLD\n    |  * Origin: Home\n  after:\n" + lines +
                                     "--- NEW 2.0\n"),
            std::string::npos)
      << run.standard_output;
}

// A message that fails is shown by its last four lines, also where they
// begin in an earlier record than its last two line ends.
TEST(PreviewTest, AFailedMessagesEndReachesBackForItsLastFourLines) {
  // In the first case the last record holds three line ends, so the fourth line from the end,
  // "second", has to come from the record before. In the second case the last record has four line
  // ends of its own, yet its first line began as "begun " in the record before and must be shown
  // joined. No record holds "--- OLD", so the message fails.
  const struct {
    const char* why;
    std::vector<std::string> records;
    std::string shown;
  } cases[] = {
      {"a line across two records",
       {"first\rsecond\r" + std::string(241, 'p'), "third\rfourth\r * Origin: Home\r"},
       "    | second\n    | " + std::string(241, 'p') + "third\n    | fourth\n    |  * Origin: Home\n"},
      {"the last record holds four line ends, the first line begins in the record before",
       {"a\rb\rc\rbegun ", "ended\rtwo\rthree\r * Origin: Home\r"},
       "    | begun ended\n    | two\n    | three\n    |  * Origin: Home\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Scenario s;
    s.base.Board(1, "General");
    s.base.Add({.number = 1, .board = 1, .records = c.records});
    s.WriteBase();
    s.WriteStandardControl();
    const BinaryRun run = s.Run({"-n"});
    // A message that fails does not make the preview fail; the status stays 0.
    ASSERT_EQ(run.exit_status, 0) << run.standard_output;
    // The heading is followed directly by the first expected line, so a fifth line in front, such
    // as "first" or "c", would not match.
    EXPECT_NE(run.standard_output.find("  its end, left as it is:\n" + c.shown), std::string::npos)
        << run.standard_output;
  }
}

// The real run comes first, because it leaves the ZELPOR.UND that --undo works from; the snapshot
// is taken after it and just before the previewed undo.
TEST(PreviewTest, UndoPreviewedAfterARunLeavesTheDirectoryAsItWas) {
  Scenario s;
  SampleBase(s);
  ASSERT_EQ(s.Run().exit_status, 0);
  const auto before = Snapshot(s.dir);
  const BinaryRun run = s.Run({"--undo", "--dry-run"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
  EXPECT_NE(run.standard_output.find("Rewrite Undone"), std::string::npos) << run.standard_output;
  // The text stops before the moment the run began, which differs from one test run to the next.
  EXPECT_NE(run.standard_output.find("--undo would print: Undone: the run that began "), std::string::npos)
      << run.standard_output;
  EXPECT_EQ(Snapshot(s.dir), before) << "ZELPOR.UND and TRAFFIC.BBS still there, nothing removed";
}

// Two shared locks can be held side by side, while a real run needs the base to itself and gives
// up with 33.
TEST(PreviewTest, APreviewRunsBesideAHeldSharedLockWhereARunDoesNot) {
  Scenario s;
  SampleBase(s);
  // Another preview holds the base: its lock is shared.
  const int directory = ::open(s.dir.PathOf("bbs").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  // The lock belongs to this open descriptor and lasts until it is closed, so the descriptor must
  // stay open across both runs. LOCK_NB makes a lock that cannot be had fail the assertion instead
  // of hanging the test.
  ASSERT_EQ(::flock(directory, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(s.Run({"--dry-run"}).exit_status, 0);
  EXPECT_EQ(s.Run().exit_status, 33);
  ::close(directory);
}

// What the preview says of a file, and its what-if heading, are what the
// run does.
TEST(PreviewTest, ItsWordsForAFileAreWhatTheRunDoes) {
  {
    // The sample base has the file, so it is removed first. The preview must say "missing" without
    // adding that the run makes it, as it does for TRAFFIC.BBS, and the real run then proves that
    // no file appears.
    SCOPED_TRACE("MSGTXT.BBS missing: the run logs it and makes nothing");
    Scenario s;
    SampleBase(s);
    ASSERT_EQ(::unlink(s.dir.PathOf("bbs/MSGTXT.BBS").c_str()), 0);
    const BinaryRun run = s.Run({"-n"});
    EXPECT_NE(run.standard_output.find("  MSGTXT.BBS    missing\n"), std::string::npos) << run.standard_output;
    EXPECT_NE(run.standard_output.find(" @ MSGTXT.BBS File Missing Or Not In Path"), std::string::npos);
    ASSERT_EQ(s.Run().exit_status, 0);
    EXPECT_FALSE(s.dir.Exists("bbs/MSGTXT.BBS"));
  }
  // Placed between the blocks on purpose of scope: the block above has been checked for any user
  // by now, and just the one below is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "what may be written depends on who runs: as root it drops to nobody";
  {
    // What may be written depends on who runs: as nobody.
    SCOPED_TRACE("a log that may not be made in the current directory");
    Scenario s;
    SampleBase(s);
    // The order matters as in the read-only mount test: the whole directory goes to the user
    // first, then its top level back to root, so the base can be written but no log can be made
    // beside it.
    s.dir.GiveTo(kUnprivilegedUser);
    ASSERT_EQ(::chown(s.dir.path().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(s.dir.path().c_str(), 0755), 0);
    const BinaryRun run = RunZelporBinary(s.dir.path(), {"-n"}, nullptr, kUnprivilegedUser);
    EXPECT_EQ(run.exit_status, 5);
    // The what-if heading names the directory, not a file: the log does not exist yet, so what is
    // lacking is the right to make an entry there.
    EXPECT_NE(run.standard_output.find("\nIf the directory " + s.dir.path() + " could be written, the run would go on:\n"),
              std::string::npos)
        << run.standard_output;
  }
}

// Without ECHOMAIL.BBS a REPORT run does write its report, so the preview prints the text itself,
// under the upper-cased name WEEK.TXT, and makes no such file.
TEST(PreviewTest, TheReportIsShownWhenItWouldBeWritten) {
  Scenario s;
  SampleBase(s);
  ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
  const auto before = Snapshot(s.dir);
  const BinaryRun run = s.Run({"--dry-run", "REPORT", "week.txt"});
  EXPECT_EQ(run.exit_status, 0);
  // The report's heading carries v1.06/t, while --version prints 1.07/t. Both are expected as they
  // stand, each by its own test.
  EXPECT_NE(run.standard_output.find("The report it would write to WEEK.TXT:\nZelpor v1.06/t"), std::string::npos)
      << run.standard_output;
  EXPECT_EQ(Snapshot(s.dir), before);
}

// While ECHOMAIL.BBS lists messages a REPORT run writes no report: the
// preview still shows the counters as they stand, under words that say so.
TEST(PreviewTest, TheCountersAreShownOnDemandWhileTheListIsThere) {
  Scenario s;
  SampleBase(s);
  // A real run first, so that TRAFFIC.BBS exists and holds counters to be shown.
  ASSERT_EQ(s.Run().exit_status, 0);
  const std::string traffic = s.Traffic();
  // What a report of the counters as they stand says: a run without the list.
  Scenario copy;
  SampleBase(copy);
  // Goes over the copy's base after it is written, so both scenarios have the same counters and
  // differ in whether the list is there.
  copy.dir.Write("bbs/TRAFFIC.BBS", traffic);
  ::unlink(copy.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
  // REPORT without a name sends the report to standard output, where it can be taken whole and
  // compared with the preview's text.
  const std::string report = copy.Run({"REPORT"}).standard_output;
  // Guards the searches below: with an empty report they would match on the introducing sentence
  // alone.
  ASSERT_EQ(report.rfind("Zelpor v1.06/t", 0), 0u) << report;

  const auto before = Snapshot(s.dir);
  for (const Lines& arguments : {Lines{"-n", "REPORT"}, Lines{"-n", "REPORT", "week.txt"}}) {
    SCOPED_TRACE(arguments.back());
    const BinaryRun run = s.Run(arguments);
    EXPECT_EQ(run.exit_status, 0);
    // The report has to follow the introducing sentence at once and agree byte for byte with the
    // one from the copy.
    EXPECT_NE(run.standard_output.find("A REPORT run tonight would rewrite the listed messages instead (ECHOMAIL.BBS "
                                       "is there) and write no report. The counters as they stand:\n" + report),
              std::string::npos)
        << run.standard_output;
    EXPECT_EQ(Snapshot(s.dir), before) << "nothing written";
  }
}

TEST(PreviewTest, SettingsASysopWouldNotExpectAreWarnedOf) {
  // 17 characters, 70 spaces and "tail" make 91. The cut after 80 falls among the spaces, so the
  // warning quotes the remaining seven spaces and "tail", which substr(80) gives below.
  const std::string long_line = "Find_String --- A" + std::string(70, ' ') + "tail";
  struct Case {
    std::vector<std::string> control;
    std::string warning;
  };
  // No message base is laid out for these rows: the control file is the sole file written, so each
  // text comes from reading the settings and looking at the directories they name.
  const Case cases[] = {
      {{"; Find_String --- OLD"}, "line 1 starts with \";\" but sets Find_String"},
      {{long_line}, "line 1 is longer than 80 characters; what follows is not seen: \"" + long_line.substr(80) + "\""},
      {{"MyFind_String --- OLD"}, "line 1 sets Find_String from inside other text: \"My\" before it"},
      {{"Find_String = --- OLD"}, "line 1: the value of Find_String starts with \"=\""},
      {{"Find_String --- A", "Replace_String --- A * B"}, "note: Replace_String contains Find_String, as usual"},
      {{"Find_String --- A"}, "only Find_String is set"},
      {{"quickbbs_path bbs", "Find_String --- A"}, "quickbbs_path on line 1 is not a key: keys are case-sensitive"},
      {{"Find_String \t--- A"}, "Find_String     \"\\t--- A\""},
      {{"QuickBBS_Path nowhere"}, "the directory of QuickBBS_Path, \"nowhere\\\", does not exist"},
      {{"LogFile_Path logs/z.log"}, "the directory of LogFile_Path, \"logs/\", does not exist"},
      {{"LogFile_Path logs/z.log"}, "  the log       \"logs/z.log\": its directory is not there: the run would stop with 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    Scenario s;
    s.dir.Write("ZELPOR.CTL", ControlFile(c.control));
    // The name is 31 characters, one past the limit of 30, so each row also checks that the
    // warning about the cut appears beside its own.
    const BinaryRun run = s.Run({"-n", "REPORT", std::string(31, 'r')});
    // A note or a line of the settings is given whole; a warning after its mark.
    const bool whole = c.warning.rfind("note: ", 0) == 0 || c.warning.rfind("Find_String ", 0) == 0 ||
                       c.warning.rfind("  the log ", 0) == 0;
    EXPECT_NE(run.standard_output.find(whole ? c.warning : "  warning: " + c.warning), std::string::npos)
        << run.standard_output;
    EXPECT_NE(run.standard_output.find("the report name is cut to its first 30 characters"), std::string::npos);
    // The path is shown with the backslash added to it, as in this row's warning above.
    if (c.control[0] == "QuickBBS_Path nowhere") {
      EXPECT_NE(run.standard_output.find("The message base: its directory, \"nowhere\\\", is not there.\n"),
                std::string::npos)
          << run.standard_output;
    }
  }
}

// These runs complete with status 0, so the warning on standard error is the one sign to the sysop
// that nothing useful was done.
TEST(WarningsTest, ACompletedRunThatDidNothingUsefulSaysSoAndAGoodNightIsSilent) {
  struct Case {
    const char* what;
    // A plain function pointer: the lambdas in the table capture nothing and so convert to it. One
    // that captured a variable would not compile here.
    void (*set_up)(Scenario&);
    std::vector<std::string> arguments;
    std::string warning;  // "" for silence
  };
  const Case cases[] = {
      {"a good night", [](Scenario& s) { SampleBase(s); }, {}, ""},
      {"a quiet night: no ECHOMAIL.BBS", [](Scenario& s) {
         SampleBase(s);
         ::unlink(s.dir.PathOf("bbs/ECHOMAIL.BBS").c_str());
       }, {}, ""},
      {"no ZELPOR.CTL", [](Scenario&) {}, {}, "zelpor: warning: no ZELPOR.CTL in "},
      {"QuickBBS_Path at the wrong directory", [](Scenario& s) {
         SampleBase(s);
         // Must come after SampleBase, whose own ZELPOR.CTL it replaces.
         s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path elsewhere", "Find_String x", "Replace_String y"}));
         // The directory has to exist but hold no base, so that the missing MSGHDR.BBS is what
         // gets reported and not a missing directory.
         s.dir.MakeDirectory("elsewhere");
       }, {}, "zelpor: warning: elsewhere\\MSGHDR.BBS is missing: no message was handled"},
      {"find_string in lower case", [](Scenario& s) {
         SampleBase(s);
         // Keys are case-sensitive, so the lower-case line sets nothing and Find_String stays
         // unset although the file seems to give it.
         s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path bbs", "find_string --- QuickBBS 2.76", "Replace_String y"}));
       }, {}, "zelpor: warning: ECHOMAIL.BBS lists messages, but Find_String or Replace_String is not set"},
      {"REPORT while ECHOMAIL.BBS is there", [](Scenario& s) { SampleBase(s); }, {"REPORT", "W.TXT"},
       "zelpor: warning: no report was written"},
      {"a Find_String no message has", [](Scenario& s) {
         SampleBase(s);
         s.dir.Write("ZELPOR.CTL", ControlFile({"QuickBBS_Path bbs", "Find_String --- Nothing", "Replace_String --- Zelpor"}));
       }, {}, "zelpor: warning: every message marked for export ended \"Processing Failed\""},
      {"more entries than a run handles", [](Scenario& s) {
         s.base.Add({.records = {"--- OLD\r"}});
         s.WriteBase();
         s.WriteStandardControl();
         // An entry takes two bytes, so this is 65537 entries. A run handles 65535 of them, which
         // leaves the 2 named in the warning.
         s.dir.Write("bbs/ECHOMAIL.BBS", std::string(2 * 65537, '\0'));
       }, {}, "zelpor: warning: ECHOMAIL.BBS lists 65537 messages; a run handles 65535, so 2 were left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    c.set_up(s);
    const BinaryRun run = s.Run(c.arguments);
    EXPECT_EQ(run.exit_status, 0);
    if (c.warning.empty()) {
      EXPECT_EQ(run.standard_error, "");
    } else {
      EXPECT_NE(run.standard_error.find(c.warning), std::string::npos) << run.standard_error;
      // The same command again with --quiet in front, in the directory the first run has already
      // worked on.
      std::vector<std::string> quiet = {"--quiet"};
      quiet.insert(quiet.end(), c.arguments.begin(), c.arguments.end());
      EXPECT_EQ(s.Run(quiet).standard_error, "") << "-q turns the warnings off";
    }
  }
}

// Each file of the base in turn refuses writing, and the stop must name that one, with its path,
// and end with status 5.
TEST(WarningsTest, AStopNamesEachFileOfTheBase) {
  for (const char* file : {"MSGHDR.BBS", "MSGTXT.BBS", "ECHOMAIL.BBS", "CONFIG.BBS", "TRAFFIC.BBS"}) {
    SCOPED_TRACE(file);
    Scenario s;
    SampleBase(s);
    // The sample base has no TRAFFIC.BBS, so one is made here; otherwise there would be nothing to
    // make read-only in the last round.
    s.dir.Write("bbs/TRAFFIC.BBS", std::string(400, '\0'));
    s.dir.MakeReadOnly(std::string("bbs/") + file);
    // -q turns off warnings, not the reason for a stop: the message below must still be printed,
    // and be the whole of standard error.
    const BinaryRun run = s.Run({"-q"});
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(run.standard_error, "zelpor: " + std::string(file) + " (bbs/" + file +
                                      "): cannot open for writing: no write permission (error 5)\n");
  }
}

// A name that is a directory is refused as one, read or written.
TEST(WarningsTest, ADirectoryWhereAFileShouldBeIsNamedAsOne) {
  for (const char* name : {"ZELPOR.CTL", "bbs/MSGTXT.BBS", "ZELPOR.LOG"}) {
    SCOPED_TRACE(name);
    Scenario s;
    SampleBase(s);
    // remove returns false and does not throw when the name is not there, which is the case for
    // ZELPOR.LOG before a first run.
    std::filesystem::remove(s.dir.PathOf(name));
    s.dir.MakeDirectory(name);
    const BinaryRun run = s.Run();
    EXPECT_EQ(run.exit_status, 5);
    // Compares the last part of the path alone, so bbs/MSGTXT.BBS is looked for as MSGTXT.BBS,
    // however the message writes the directory.
    EXPECT_NE(run.standard_error.find(std::filesystem::path(name).filename().string()), std::string::npos);
    EXPECT_NE(run.standard_error.find(": a directory (error 5)\n"), std::string::npos) << run.standard_error;
  }
}

// What Zelpor shows a person is in the locale's characters; what it writes
// into files keeps its code page 437 bytes.
TEST(LocaleTest, TextIsShownInTheLocalesCharactersAndFilesKeepTheirBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> control;  // beside QuickBBS_Path bbs and Find_String --- OLD
    std::vector<std::string> arguments;
    std::vector<std::string> utf8;   // in standard output and standard error with C.UTF-8
    std::vector<std::string> bytes;  // the same with C
  };
  const Case cases[] = {
      {"accents and box characters of ZELPOR.CTL and of a message",
       {"Replace_String --- NEW \x82t\xe9 \xb0\xdb"},
       {"-n"},
       {"Replace_String  \"--- NEW \u00e9t\u0398 \u2591\u2588\"", "    | \u2592\u2502 caf\u00e9\n",
        "    | --- NEW \u00e9t\u0398 \u2591\u2588\n", " % MSG #1, Board #1 * G\u00e9n\u00e9ral * Normal Done."},
       // Bytes 128 to 159 are C1 controls to a terminal that is not UTF-8: each gets its stand-in.
       {"Replace_String  \"--- NEW et\xe9 \xb0\xdb\"", "    | \xb1\xb3 cafe\n",
        "    | --- NEW et\xe9 \xb0\xdb\n", " % MSG #1, Board #1 * General * Normal Done."}},
      {"text typed in UTF-8",
       {"Replace_String --- NEW caf\xc3\xa9"},
       {"-n"},
       {"warning: Replace_String holds characters as UTF-8 writes them (\"--- NEW caf\u00e9\"): the board's readers "
        "take its bytes as code page 437 and see \"--- NEW caf\u251c\u2310\""},
       {"warning: Replace_String holds characters as UTF-8 writes them (\"--- NEW caf\xc3\xa9\"): the board's "
        "readers take its bytes as code page 437 and see \"--- NEW caf\xc3\xa9\""}},
      {"a name of ZELPOR.CTL in a stop",
       {"Replace_String --- NEW", "LogFile_Path M\x81LL\\Z.LOG"},
       {},
       {"zelpor: LogFile_Path M\u00fcLL\\Z.LOG: no such directory M\u00fcLL (error 3)\n"},
       {"zelpor: LogFile_Path MuLL\\Z.LOG: no such directory MuLL (error 3)\n"}},
      {"the same stop, previewed",
       {"Replace_String --- NEW", "LogFile_Path M\x81LL\\Z.LOG"},
       {"-n"},
       {"The run would stop here with 3: LogFile_Path M\u00fcLL\\Z.LOG: no such directory M\u00fcLL (error 3)\n"},
       {"The run would stop here with 3: LogFile_Path MuLL\\Z.LOG: no such directory MuLL (error 3)\n"}},
      {"a C1 control of ZELPOR.CTL in a warning is never sent as it is",
       {"Replace_String --- NEW", "Find_String \x9b" "2J"},
       {"-n"},
       {"Find_String     \"\u00a2" "2J\""},
       {"Find_String     \"c2J\""}},
      {"a run's files", {"Replace_String --- NEW \x82t\xe9 \xb0\xdb"}, {}, {}, {}},
      {"a control character is never sent as it is",
       {"Replace_String --- NEW", "LogFile_Path \x1b[2J\\Z.LOG"},
       {},
       {"zelpor: LogFile_Path \u2190[2J\\Z.LOG"},
       {"zelpor: LogFile_Path <[2J\\Z.LOG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the runs left in the files: index 0 for C.UTF-8, index 1 for C. They are compared after
    // the inner loop.
    std::string files[2];
    for (const bool utf8 : {true, false}) {
      SCOPED_TRACE(utf8 ? "C.UTF-8" : "C");
      Scenario s;
      s.base.Board(1, "G\x82n\x82ral");
      s.base.Add(TestMessage{.number = 1, .board = 1, .records = {"Hi.\r\xb1\xb3 caf\x82\r--- OLD\r * Origin: Home\r"}});
      s.WriteBase();
      // The row's lines come after these two, so a row may give Find_String again; the later value
      // is then the one shown in the settings.
      std::vector<std::string> control = {"QuickBBS_Path bbs", "Find_String --- OLD"};
      control.insert(control.end(), c.control.begin(), c.control.end());
      s.dir.Write("ZELPOR.CTL", ControlFile(control));
      // RunChild is used directly because the environment has to be set. LC_ALL takes precedence
      // over LANG and the single LC_ variables, so the tester's own locale does not matter.
      ChildOptions options;
      options.arguments = c.arguments;
      options.environment = {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"};
      const ChildRun run = RunChild(ZELPOR_BINARY, s.dir.path(), options);
      for (const std::string& text : utf8 ? c.utf8 : c.bytes) {
        // Both streams are joined, as a preview's text is on standard output and a stop's reason
        // on standard error. A row with empty lists checks nothing here and rests on the file
        // comparison.
        EXPECT_NE((run.standard_output + run.standard_error).find(text), std::string::npos)
            << run.standard_output << run.standard_error;
      }
      // The same bytes in the base and the log, the log's times aside.
      files[utf8 ? 0 : 1] = s.Texts() + (s.dir.Exists("bbs/TRAFFIC.BBS") ? s.Traffic() : "") +
                            (s.dir.Exists("ZELPOR.LOG") ? ::testing::PrintToString(s.Body()) : "");
      // The rows that stop have no arguments either; the status keeps them out, since they rewrite
      // no message.
      if (c.arguments.empty() && run.exit_status == 0) {
        EXPECT_NE(s.Texts().find("--- NEW \x82t\xe9 \xb0\xdb\r"), std::string::npos);
      }
    }
    // A plain truth test, so a failure prints the sentence instead of both byte strings.
    EXPECT_TRUE(files[0] == files[1]) << "a file's bytes depend on the locale";
  }
}

}  // namespace
}  // namespace zelpor::testing
