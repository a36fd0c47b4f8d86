// Whole runs in process, where the display can be watched.
#include "run/program.h"

#include <gtest/gtest.h>

#include "sample/base_builder.h"
#include "testing/fake_host.h"
#include "testing/marker_recorder.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using sample::BaseBuilder;
using sample::ControlFile;

// What drawing the panel stores into the marker cells, before any step runs.
std::string DrawnPanel() {
  DisplayMemory display;
  testing::MarkerRecorder recorder;
  // The recorder must be attached before the panel is drawn, as RunOnce attaches its observer, or
  // the changes made by the drawing itself would be missed.
  display.SetObserver(&recorder);
  TextScreen screen(display);
  StatusPanel(screen).DrawPanel();
  return recorder.Describe();
}

// In these strings + is a marker being lit and - one being put out. RunOnce reaches this tail
// through FinishPanel, so it follows the steps of every run that completes and is absent after a
// stop.
constexpr char kFinish[] =
    "-Normal -Normal-Shifted -Complex -Complex-Shifted +Method-Done -Reading -Process -Report -Reset +Command-Done";

struct MarkerCase {
  const char* what;
  std::vector<std::string> arguments;
  bool control_file;
  std::vector<sample::TestMessage> messages;
  // When false, ECHOMAIL.BBS is removed after the base is written. No message is then planned, and
  // the run goes to the branch that resets or reports.
  bool echomail;
  const char* steps;  // between the drawn panel and the finish
};

TEST(RunDriverTest, MarkersFollowTheStepsOfTheRun) {
  const std::string tear = "Hi.\r--- OLD\r * Origin: Home (1:2/3)\r";
  // As long as a text can be before the tear line has to cross into the next record: 250 of these
  // plus "--- O" make 255, and "LD" opens the record after it.
  const std::string filler(255, 'f');
  // The command line is read before the control file, so two words light Process ahead of the
  // first Reading. A message without the find string goes through TearNormal and then TearComplex,
  // so the failing case shows the markers of both.
  const MarkerCase cases[] = {
      {"no control file", {}, false, {}, false, "+Reading -Reading"},
      {"two words light Process first", {"RESET", "x"}, false, {}, false, "+Process +Reading -Reading"},
      {"unmarked message", {}, true, {{.attributes = 0, .records = {tear}}}, true,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Process +Reading -Reading"},
      {"normal rewrite", {}, true, {{.records = {tear}}}, true,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Process +Reading -Reading "
       "+Process +Normal -Normal-Shifted -Reading -Process -Normal"},
      {"normal-shifted rewrite", {}, true, {{.records = {filler, filler.substr(0, 240) + "--- OLD\r * Ori", "gin\r"}}},
       true,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Process +Reading -Reading "
       "+Process +Normal +Reading +Normal-Shifted -Normal-Shifted -Reading -Process -Normal"},
      {"boundary rewrite that fails", {}, true, {{.records = {filler, "no tear line\r"}}}, true,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Process +Reading -Reading "
       "+Process +Normal -Normal-Shifted -Reading -Process -Normal "
       "+Process +Reading +Complex -Normal -Normal-Shifted -Complex -Complex-Shifted -Reading -Process"},
      {"complex rewrite", {}, true, {{.records = {filler.substr(0, 250) + "--- O", "LD\r * Origin: x\r"}}}, true,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Process +Reading -Reading "
       "+Process +Normal -Normal-Shifted -Reading -Process -Normal "
       "+Process +Reading +Complex +Complex-Shifted -Normal -Normal-Shifted -Complex -Complex-Shifted -Reading "
       "-Process"},
      {"reset", {"reset"}, true, {}, false,
       "+Reading -Reading +Reading -Reading +Process +Reading +Reset -Reading -Reset"},
      {"report", {"REPORT", "T.TXT"}, true, {}, false,
       "+Reading -Reading +Reading -Reading +Reading +Process -Reading +Report +Reading -Reading"},
  };
  const std::string drawn = DrawnPanel();
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    testing::FakeHost host(dir.path());
    BaseBuilder base;
    for (const sample::TestMessage& message : c.messages) base.Add(message);
    base.WriteTo(dir.path());
    if (!c.echomail) ::unlink(dir.PathOf("ECHOMAIL.BBS").c_str());
    // The replacement is 11 characters against 7, so each rewrite grows the text by four. In the
    // normal-shifted case the second record holds 240 + 14 = 254 characters and would need 258, so
    // the text has to move on into the third.
    if (c.control_file)
      dir.Write("ZELPOR.CTL", ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"}));
    testing::MarkerRecorder recorder;
    // A message that cannot be rewritten is logged and counted but does not stop the run, so the
    // failing case ends with 0 too.
    EXPECT_EQ(RunZelpor(host, c.arguments, &recorder), 0);
    // The whole sequence is compared, so an extra, missing or reordered marker change fails the
    // case.
    EXPECT_EQ(recorder.Describe(), drawn + " " + c.steps + " " + kFinish);
  }
}

TEST(RunDriverTest, AStopLeavesTheMarkersAsTheyStood) {
  testing::TempDir dir;
  testing::FakeHost host(dir.path());
  BaseBuilder base;
  base.Add({.records = {"--- OLD\r"}});
  // The first message is planned before this entry stops the planning. The stop is held until that
  // message is written, and only then ends the run with 100.
  base.List(9);
  base.WriteTo(dir.path());
  dir.Write("ZELPOR.CTL", ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"}));
  testing::MarkerRecorder recorder;
  EXPECT_EQ(RunZelpor(host, {}, &recorder), 100);
  // The 16 characters are "-Process -Normal": 8, a space and 7. The stop leaves RunOnce by its
  // catch, past FinishPanel, so nothing of kFinish follows.
  EXPECT_EQ(recorder.Describe().substr(recorder.Describe().size() - 16), "-Process -Normal")
      << "the last change is the end of the first message's rewrite";
}

TEST(RunDriverTest, APreviewThatStopsLetsGoOfTheBase) {
  testing::TempDir dir;
  testing::FakeHost host(dir.path());
  BaseBuilder base;
  base.Add({.records = {"--- OLD\r"}});
  base.List(9);  // a header past the end of MSGHDR.BBS: the run stops with 100
  base.WriteTo(dir.path());
  dir.Write("ZELPOR.CTL", ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"}));
  EXPECT_EQ(RunZelpor(host, {"--dry-run"}), 100);
  // Both runs share one process, so no process exit comes between them to drop a lock. The list
  // still names the bad header, hence 100 again.
  EXPECT_EQ(RunZelpor(host, {}), 100) << "not 33: the preview's shared lock went with it";
}

// A fault of the program in the middle of the run ends it with 70 and a line
// that says so, never with an abort: its temporary files are gone, and the
// next run repairs what the committed undo log names.
TEST(RunDriverTest, AFaultOfTheProgramEndsTheRunWithItsOwnStatus) {
  testing::TempDir dir;
  BaseBuilder base;
  for (int n = 1; n <= 3; ++n) base.Add({.number = static_cast<std::int16_t>(n), .records = {"Hi.\r--- OLD\r"}});
  base.WriteTo(dir.path());
  dir.Write("ZELPOR.CTL", ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"}));
  {
    testing::TempDir clean;
    base.WriteTo(clean.path());
    clean.Write("ZELPOR.CTL", ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"}));
    testing::FakeHost host(clean.path());
    ASSERT_EQ(RunZelpor(host, {}), 0);
    dir.Write("EXPECTED", clean.Read("MSGTXT.BBS"));
  }
  testing::FakeHost host(dir.path());
  bool thrown = false;
  host.before_operation = [&](int) {
    if (thrown || host.trace().empty() || host.trace().back().rfind("rename ZELPOR.$$$", 0) != 0) return;
    thrown = true;
    throw std::logic_error("a test's fault");
  };
  EXPECT_EQ(RunZelpor(host, {}), 70);
  EXPECT_NE(host.standard_error.find("zelpor: a fault of the program: a test's fault\n"), std::string::npos)
      << host.standard_error;
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
  EXPECT_TRUE(dir.Exists("ZELPOR.UND"));
  testing::FakeHost next(dir.path());
  EXPECT_EQ(RunZelpor(next, {}), 0);
  EXPECT_EQ(dir.Read("MSGTXT.BBS"), dir.Read("EXPECTED"));
}

// What the run reads back of its own undo log is what it wrote, or it stops:
// an entry changed on the disk under the run (a fault of the disk) would
// give records the run never planned. Nothing more is written, and the next
// run puts back what this one wrote, then rewrites the base as it should.
TEST(RunDriverTest, AnEntryThatDoesNotGiveBackWhatTheRunPlannedStopsTheRun) {
  testing::TempDir dir;
  BaseBuilder base;
  // Entries enough that the first are read back from the disk.
  for (int n = 1; n <= 80; ++n)
    base.Add({.number = static_cast<std::int16_t>(n), .records = {"Hi.\r--- OLD\r * Origin: Home (1:2/3)\r"}});
  base.WriteTo(dir.path());
  const std::string control = ControlFile({"Find_String --- OLD", "Replace_String --- NEW 2.0"});
  dir.Write("ZELPOR.CTL", control);
  testing::TempDir clean;
  base.WriteTo(clean.path());
  clean.Write("ZELPOR.CTL", control);
  testing::FakeHost clean_host(clean.path());
  ASSERT_EQ(RunZelpor(clean_host, {}), 0);

  testing::FakeHost host(dir.path());
  bool changed = false;
  host.before_operation = [&](int) {
    if (changed || host.trace().empty() || host.trace().back().rfind("rename ZELPOR.$$$", 0) != 0) return;
    changed = true;
    // The first entry's change made to begin past where it ends.
    std::string log = dir.Read("ZELPOR.UND");
    log[1040 + 18] = '\xFF';
    log[1040 + 19] = '\xFF';
    dir.Write("ZELPOR.UND", log);
  };
  EXPECT_EQ(RunZelpor(host, {}), 162);
  EXPECT_TRUE(changed);
  EXPECT_NE(host.standard_error.find("does not give back what this run planned"), std::string::npos)
      << host.standard_error;
  testing::FakeHost next(dir.path());
  EXPECT_EQ(RunZelpor(next, {}), 0);
  EXPECT_TRUE(dir.Read("MSGTXT.BBS") == clean.Read("MSGTXT.BBS"));
}

}  // namespace
}  // namespace zelpor
