/*
 * Drives a transaction over a test directory, calling its steps in and out of order and looking at
 * which undo log files exist after each. The inner scopes matter: their closing brace runs the
 * destructor, and the checks below them see what it leaves behind.
 */
#include "journal/run_transaction.h"

#include <gtest/gtest.h>

#include "testing/files_and_markers.h"

namespace zelpor {
namespace {

class RunTransactionTest : public testing::FilesAndMarkersTest {
 protected:
  UndoLogWriter undo{dos};
  TrafficCounters traffic{dos};
  KnownRewrites known{dos};
};

// The steps go in their order, each once; a step out of it throws, and
// nothing of it is done.
TEST_F(RunTransactionTest, EachStepFollowsTheOneBeforeIt) {
  {
    RunTransaction transaction(undo, traffic, known);
    EXPECT_THROW(transaction.plan(), std::logic_error) << "no plan before Begin";
    EXPECT_THROW(transaction.Commit(true), std::logic_error);
    transaction.Begin(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), UndoHeader{});
    // The refused call throws before it reaches the undo log and leaves the step at begun, which
    // is why the Commit further down still succeeds.
    EXPECT_THROW(transaction.Begin(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), UndoHeader{}), std::logic_error);
    bool wrote = false;
    EXPECT_THROW(transaction.Apply([&] { wrote = true; }), std::logic_error) << "no write before the commit";
    // The step is checked before the callback is called, so the flag stays false.
    EXPECT_FALSE(wrote);
    EXPECT_THROW(transaction.Complete(), std::logic_error);
    transaction.Commit(true);
    EXPECT_TRUE(dir.Exists("ZELPOR.UND")) << "the undo log under its name before anything is written";
    EXPECT_THROW(transaction.plan(), std::logic_error) << "the plan is closed by the commit";
    transaction.Apply([&] { wrote = true; });
    EXPECT_TRUE(wrote);
    transaction.Complete();
    EXPECT_THROW(transaction.Complete(), std::logic_error);
  }
  // The destructor has run by now: after a completed run it must not take the committed log away.
  EXPECT_TRUE(dir.Exists("ZELPOR.UND"));
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
}

// A run that changes nothing keeps the last undo log; one that stops before
// its commit leaves nothing under the temporary name.
TEST_F(RunTransactionTest, OnlyAChangeReplacesTheUndoLogAndAStopLeavesNoTemporaryName) {
  dir.Write("ZELPOR.UND", "the last run's");
  {
    RunTransaction transaction(undo, traffic, known);
    transaction.Begin(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), UndoHeader{});
    // With false the log is neither started nor committed, yet Apply and Complete must still pass
    // as steps.
    transaction.Commit(false);
    transaction.Apply([] {});
    transaction.Complete();
  }
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's");
  {
    RunTransaction transaction(undo, traffic, known);
    transaction.Begin(Text("ZELPOR.$$$"), Text("ZELPOR.UND"), UndoHeader{});
    UndoEntry entry;
    entry.count = 1;
    transaction.plan().Add(entry);
    // Start is called here by hand, so that a temporary file exists for the destructor to remove;
    // Begin and an entry are followed by no Commit.
    transaction.plan().Start();
    EXPECT_TRUE(dir.Exists("ZELPOR.$$$"));
  }
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$")) << "the stop before the commit leaves no temporary name";
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's");
}

}  // namespace
}  // namespace zelpor
