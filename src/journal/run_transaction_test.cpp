#include "journal/run_transaction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <stdexcept>

#include "testing/files_and_markers.h"

namespace zelpor {
namespace {

class RunTransactionTest : public testing::FilesAndMarkersTest {
 protected:
  void SetUp() override {
    // Two records, "old" in the first.
    std::string records(2 * kTextRecordSize, 'j');
    records[0] = 3;
    records.replace(1, 3, "old");
    dir.Write("MSGTXT.BBS", records);
    dir.Write("TRAFFIC.BBS", std::string(kTrafficRecordSize, '\0'));
    texts.Name(Text("MSGTXT.BBS"));
    texts.Open(kTextRecordSize);
  }
  void Load() { LoadTrafficTable(traffic, Text("TRAFFIC.BBS"), Text("TRAFFIC.$$$"), markers); }
  void Begin(RunTransaction& transaction) {
    BaseFiles files;
    files.undo = "ZELPOR.UND";
    files.undo_temporary = "ZELPOR.$$$";
    transaction.Begin(files, UndoHeader{});
  }
  // A rewrite of the first record, "old" to "new".
  static UndoEntry Rewrite() {
    UndoEntry entry;
    entry.count = 1;
    entry.board_number = 7;
    entry.before[0] = TextBlock("old");
    entry.after[0] = TextBlock("new");
    return entry;
  }

  RecordFile texts{dos};
  TrafficCounters traffic{dos};
  KnownRewrites known{dos};
};

// The steps go in their order, each once; a step out of it throws, and
// nothing of it is done. Only what the undo log holds is written.
TEST_F(RunTransactionTest, EachStepFollowsTheOneBeforeItAndWritesOnlyWhatTheUndoLogHolds) {
  Load();
  {
    RunTransaction transaction(dos, texts, traffic, known);
    EXPECT_THROW(transaction.plan(), std::logic_error) << "no plan before Begin";
    EXPECT_THROW(transaction.Commit(), std::logic_error);
    Begin(transaction);
    EXPECT_THROW(Begin(transaction), std::logic_error);
    EXPECT_THROW(transaction.Apply(), std::logic_error) << "no write before the commit";
    EXPECT_THROW(transaction.WriteRewrite(1), std::logic_error);
    EXPECT_THROW(transaction.Complete(), std::logic_error);
    ASSERT_EQ(transaction.plan().Add(Rewrite()), 1u);
    transaction.Commit();
    EXPECT_TRUE(dir.Exists("ZELPOR.UND")) << "the undo log under its name before anything is written";
    EXPECT_THROW(transaction.plan(), std::logic_error) << "the plan is closed by the commit";
    EXPECT_THROW(transaction.WriteRewrite(1), std::logic_error) << "no write before Apply";
    transaction.Apply();
    EXPECT_THROW(transaction.WriteRewrite(2), std::logic_error) << "an entry the undo log does not hold";
    EXPECT_EQ(transaction.WriteRewrite(1).after[0].ToString(), "new");
    transaction.Count(7);
    transaction.Complete();
    EXPECT_THROW(transaction.Complete(), std::logic_error);
    EXPECT_THROW(transaction.Count(7), std::logic_error);
  }
  EXPECT_EQ(dir.Read("MSGTXT.BBS").substr(0, 4), std::string("\x03new", 4));
  EXPECT_EQ(dir.Read("TRAFFIC.BBS")[12], 1) << "board 7 counted";
  EXPECT_TRUE(dir.Exists("ZELPOR.UND"));
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
}

// The transaction decides for itself whether the base changes: a plan with
// no entry keeps the last undo log, and then neither a rewrite nor a count
// can be written.
TEST_F(RunTransactionTest, APlanThatChangesNothingKeepsTheLastUndoLogAndWritesNothing) {
  dir.Write("ZELPOR.UND", "the last run's");
  Load();
  {
    RunTransaction transaction(dos, texts, traffic, known);
    Begin(transaction);
    transaction.Commit();
    transaction.Apply();
    EXPECT_THROW(transaction.WriteRewrite(1), std::logic_error);
    EXPECT_THROW(transaction.Count(7), std::logic_error);
    transaction.Complete();
  }
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's");
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), std::string(kTrafficRecordSize, '\0'));
}

// A run that stops before its commit leaves nothing under the temporary
// names: neither its undo log nor the TRAFFIC.BBS it was making.
TEST_F(RunTransactionTest, AStopBeforeTheCommitLeavesNoTemporaryName) {
  dir.Write("ZELPOR.UND", "the last run's");
  std::remove(dir.PathOf("TRAFFIC.BBS").c_str());
  Load();
  EXPECT_FALSE(dir.Exists("TRAFFIC.$$$")) << "made by the transaction, not by the load";
  {
    RunTransaction transaction(dos, texts, traffic, known);
    Begin(transaction);
    EXPECT_EQ(dir.Read("TRAFFIC.$$$"), std::string(kTrafficRecordSize, '\0'));
    // More entries than wait in memory.
    for (int n = 0; n < 40; ++n) transaction.plan().Add(Rewrite());
    EXPECT_TRUE(dir.Exists("ZELPOR.$$$"));
  }
  EXPECT_FALSE(dir.Exists("ZELPOR.$$$"));
  EXPECT_FALSE(dir.Exists("TRAFFIC.$$$"));
  EXPECT_FALSE(dir.Exists("TRAFFIC.BBS"));
  EXPECT_EQ(dir.Read("ZELPOR.UND"), "the last run's");
}

// A TRAFFIC.BBS the run makes changes the base on its own: the undo log is
// committed for it, and it takes its name once that is safe.
TEST_F(RunTransactionTest, ATrafficFileMadeIsJournaledAndNamedAfterTheCommit) {
  dir.Write("ZELPOR.UND", "the last run's");
  std::remove(dir.PathOf("TRAFFIC.BBS").c_str());
  Load();
  {
    RunTransaction transaction(dos, texts, traffic, known);
    Begin(transaction);
    transaction.Commit();
    EXPECT_NE(dir.Read("ZELPOR.UND"), "the last run's");
    EXPECT_FALSE(dir.Exists("TRAFFIC.BBS"));
    transaction.Apply();
    transaction.Complete();
  }
  EXPECT_EQ(dir.Read("TRAFFIC.BBS"), std::string(kTrafficRecordSize, '\0'));
  EXPECT_FALSE(dir.Exists("TRAFFIC.$$$"));
  // The undo log's file is made before the new TRAFFIC.$$$ is synced, so
  // that the one commit of the file system's journal that sync forces holds
  // both new names.
  const auto& trace = host.trace();
  const auto undo_made = std::find_if(trace.begin(), trace.end(), [](const std::string& operation) {
    return operation.find("ZELPOR.$$$") != std::string::npos;
  });
  const auto traffic_synced = std::find(trace.begin(), trace.end(), "sync TRAFFIC.$$$");
  ASSERT_NE(traffic_synced, trace.end());
  EXPECT_LT(undo_made, traffic_synced);
}

}  // namespace
}  // namespace zelpor
