/*
 * Exercises the lock on a base directory, first through two whole runs and then through BaseLock
 * alone. The waits are steered through the fake host, whose hooks let a test act in the middle of
 * another run's work. A refused lock shows as exit status 33, either returned by the run or
 * carried by a RunStop.
 */
#include "run/base_lock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>

#include <memory>

#include "run/program.h"
#include "sample/sample_base.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace zelpor {
namespace {

using testing::FakeHost;
using testing::TempDir;

void WriteSample(const TempDir& dir) {
  sample::SampleBase().WriteTo(dir.PathOf("bbs"));
  dir.Write("ZELPOR.CTL", sample::SampleControlFile());
}

TEST(BaseLockTest, ASecondRunBesideAFirstStopsAtOnceAndTheBaseIsThatOfOneRun) {
  // The reference: the same sample worked on by one run, whose files the contested base must match
  // byte for byte at the end.
  TempDir alone;
  WriteSample(alone);
  FakeHost alone_host(alone.path());
  ASSERT_EQ(RunZelpor(alone_host, {}), 0);

  TempDir dir;
  WriteSample(dir);
  FakeHost first(dir.path());
  int second_status = -1;
  std::string second_output;
  std::string second_error;
  std::vector<std::string> second_trace;
  // The second run starts while the first is in its message loop, at its
  // first write of a record.
  first.before_operation = [&](int k) {
    // second_status is below 0 until the nested run has returned, so the second run is started
    // only once.
    if (second_status >= 0 || k > static_cast<int>(first.trace().size()) + 1) return;
    // rfind with position 0 tests for a prefix. A read of MSGTXT.BBS as the latest operation shows
    // that the first run is already past its lock.
    if (first.trace().empty() || first.trace().back().rfind("read MSGTXT.BBS", 0) != 0) return;
    FakeHost second(dir.path());
    second_status = RunZelpor(second, {});
    second_output = second.standard_output;
    second_error = second.standard_error;
    second_trace = second.trace();
  };
  ASSERT_EQ(RunZelpor(first, {}), 0);
  EXPECT_EQ(second_status, 33);
  EXPECT_EQ(second_output.substr(0, 18), "Runtime error 033 ");
  EXPECT_NE(second_error.find("in use by another run"), std::string::npos);
  // It read its control file and wrote its stop line, and touched nothing
  // else; it let go of the base directory it had opened to lock it.
  ASSERT_FALSE(second_trace.empty());
  for (const std::string& operation : second_trace) {
    // A close that ends in a digit is taken for the directory's; one that ends in a file name such
    // as MSGTXT.BBS fails the check below.
    const bool released_directory = operation.rfind("close ", 0) == 0 && std::isdigit(operation.back()) != 0;
    EXPECT_TRUE(operation.find("ZELPOR.CTL") != std::string::npos || operation == "write standard output" ||
                released_directory)
        << operation;
  }
  EXPECT_EQ(dir.Read("bbs/MSGTXT.BBS"), alone.Read("bbs/MSGTXT.BBS"));
  EXPECT_EQ(dir.Read("bbs/TRAFFIC.BBS"), alone.Read("bbs/TRAFFIC.BBS"));
}

TEST(BaseLockTest, TwoSpellingsOfOneDirectoryShareTheLock) {
  TempDir dir;
  dir.MakeDirectory("bbs");
  FakeHost host(dir.path());
  DosFiles dos(host);
  BaseLock first(dos);
  first.Take(Text("bbs\\"));
  BaseLock second(dos);
  int status = 0;
  try {
    // Differs from the first spelling in case, in the leading "./" and in the separator. Both
    // locks are in one process, so even the process that holds the directory must be refused.
    second.Take(Text("./BBS/"));
  } catch (const RunStop& stop) {
    status = stop.exit_status;
  }
  EXPECT_EQ(status, 33);
  BaseLock missing(dos);
  EXPECT_NO_THROW(missing.Take(Text("nowhere\\"))) << "a directory that is not there takes no lock";
}

TEST(BaseLockTest, AWaitEndsWhenTheLockIsLetGoOrWhenItsTimeIsUp) {
  TempDir dir;
  dir.MakeDirectory("bbs");
  FakeHost host(dir.path());
  DosFiles dos(host);
  {
    // Held by pointer so that the hook can destroy the lock while the second one is inside Take.
    auto first = std::make_unique<BaseLock>(dos);
    first->Take(Text("bbs"));
    // Let go after the third time the waiting run asks.
    host.on_pause = [&](int pauses) {
      if (pauses == 3) first.reset();
    };
    BaseLock second(dos);
    EXPECT_NO_THROW(second.Take(Text("bbs"), 5));
    EXPECT_EQ(host.pauses, 3);
    // Said once, where there is no panel, on standard error.
    EXPECT_EQ(host.standard_error, "zelpor: the base in bbs is in use by process " + std::to_string(::getpid()) +
                                       "; waiting up to 5 seconds\n");
  }
  BaseLock holder(dos);
  holder.Take(Text("bbs"));
  // The old hook refers to first, which went out of scope with the block above; left in place, it
  // would touch a dead object at the third pause.
  host.on_pause = nullptr;
  host.pauses = 0;
  BaseLock late(dos);
  int status = 0;
  try {
    late.Take(Text("bbs"), 2);
  } catch (const RunStop& stop) {
    status = stop.exit_status;
  }
  EXPECT_EQ(status, 33);
  // 2000 ms in pauses of 100 ms makes 20.
  EXPECT_EQ(host.pauses, 20) << "asked ten times a second for two seconds";
  EXPECT_NE(host.standard_error.find("still after 2 seconds"), std::string::npos) << host.standard_error;

  // Quiet: the stop's lines only.
  host.pauses = 0;
  // Standard error gathers over the whole test, so the earlier waiting line has to go before its
  // absence is checked.
  host.standard_error.clear();
  BaseLock quiet(dos);
  EXPECT_THROW(quiet.Take(Text("bbs"), 1, true), RunStop);
  EXPECT_EQ(host.standard_error.find("waiting"), std::string::npos) << host.standard_error;
  EXPECT_NE(host.standard_error.find("still after 1 second;"), std::string::npos) << host.standard_error;
}

}  // namespace
}  // namespace zelpor
