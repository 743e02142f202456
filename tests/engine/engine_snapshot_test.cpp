// The engine's face for the window and the command-line program: requests
// that start and stop runs through the engine thread, and the snapshot.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "EngineFixture.h"

namespace {

using namespace qnb;
using qnbtest::EngineTest;
using qnbtest::SnapshotBecomes;

TEST_F(EngineTest, RequestsStartAndStopARunThroughTheEngineThread) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  engine->ApplySettings(Mp3());
  TBatchProcOptions naming;
  naming.PrefixType = 2;  // numbered: counting by job keeps the names apart
  naming.PrefixStartNumber = 7;
  TRunOptions options;
  options.ParallelTasks = 2;
  options.NumbersCountByJob = true;
  EXPECT_FALSE(engine->RequestStop());  // nothing runs yet
  ASSERT_TRUE(engine->RequestStart(-1, naming, options));
  ASSERT_TRUE(fake->WaitForStarts(1));
  EXPECT_EQ(fake->StartCount(), 2);

  const TEngineSnapshot running = engine->Snapshot();
  EXPECT_TRUE(running.Running);
  EXPECT_EQ(running.RunState, jsQueued);
  EXPECT_EQ(running.RunMode, TRunMode::All);
  EXPECT_EQ(running.Progress.FilesInRun, 2);
  EXPECT_EQ(running.Jobs.at(0).ResultFile, Src("7a.mp3"));
  EXPECT_EQ(running.Jobs.at(1).ResultFile, Src("8b.mp3"));
  EXPECT_FALSE(running.SelectedCanCompress);  // jobs in a run are taken
  EXPECT_FALSE(engine->RequestStart(-1, naming, options));

  Succeed(0);
  ASSERT_TRUE(engine->RequestStop());
  ASSERT_TRUE(SnapshotBecomes(*engine, [](const TEngineSnapshot& s) { return !s.Running; }));
  const TEngineSnapshot ended = engine->Snapshot();
  EXPECT_TRUE(ended.Stopped);
  EXPECT_FALSE(ended.StopPending);
  EXPECT_EQ(ended.RunState, jsAllStopped);
  EXPECT_EQ(ended.RunMode, TRunMode::All);  // the last run's, until the next
  EXPECT_EQ(ended.Progress.FilesSucceeded, 1);
  EXPECT_EQ(ended.Jobs.at(0).State, jsDone);
  EXPECT_EQ(ended.Jobs.at(1).State, jsOpen);
  EXPECT_TRUE(std::filesystem::exists(Src("7a.mp3")));
  EXPECT_EQ(fake->Stops(), 1);
}

TEST_F(EngineTest, ChangeHookTellsOnceUntilTheNewsIsTaken) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  qnbtest::ChangeWatch watch(*engine);
  engine->SelectJob(0);
  engine->SelectJob(1);
  EXPECT_EQ(watch.Told(), 1);  // a burst makes one call
  EXPECT_TRUE(engine->TakeNotifications().StateChanged);
  engine->SelectJob(0);
  EXPECT_EQ(watch.Told(), 2);
}

// The end is told even while earlier news waits untaken: an owner that paces
// its showing shows the end at once instead of after its interval.
TEST_F(EngineTest, ChangeHookTellsEachRunEndIncludingARefusedStart) {
  AddProbed("a.wav");
  engine->ApplySettings(Mp3());
  qnbtest::ChangeWatch watch(*engine);
  ASSERT_TRUE(engine->RequestStart(-1, {}, {}));
  ASSERT_TRUE(watch.Until([](const TEngineSnapshot& s) { return s.Running && !s.StartPending; }));
  ASSERT_TRUE(fake->WaitForStarts(1));
  Succeed(0);  // news the owner has not taken yet
  const int toldBeforeTheEnd = watch.Told();
  fake->Final();
  ASSERT_TRUE(watch.EndsTold(1));
  EXPECT_EQ(watch.Told(), toldBeforeTheEnd + 1);
  const TEngineSnapshot ended = engine->Snapshot();
  EXPECT_FALSE(ended.Running);
  EXPECT_FALSE(ended.StartPending);
  EXPECT_EQ(ended.Jobs.at(0).State, jsDone);

  // A run whose every job is refused ends before any task starts.
  AddProbed("b.wav");
  fake->refuseInputContaining = "b.wav";
  ASSERT_TRUE(engine->RequestStart(-1, {}, {}));
  ASSERT_TRUE(watch.EndsTold(2));
  EXPECT_FALSE(engine->Snapshot(false).StartPending);
  EXPECT_EQ(engine->Snapshot().Jobs.at(1).State, jsError);
}

TEST_F(EngineTest, SnapshotWithoutJobsStillCountsThemAndCopiesTheSelection) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  engine->SelectJob(1);
  const TEngineSnapshot s = engine->Snapshot(false);
  EXPECT_TRUE(s.Jobs.empty());
  EXPECT_EQ(s.JobCount, 2);
  EXPECT_EQ(s.SelectedIndex, 1);
  EXPECT_EQ(s.Selected.SourceFile, Src("b.wav"));
}

TEST_F(EngineTest, NotificationsAreTakenOnce) {
  AddProbed("a.wav");
  engine->SelectJob(0);
  const TEngineNotice first = engine->TakeNotifications();
  EXPECT_TRUE(first.StateChanged);
  const TEngineNotice second = engine->TakeNotifications();
  EXPECT_FALSE(second.StateChanged);
  EXPECT_FALSE(second.ListChanged);
}

// What the window's Compress and Compress All commands may find to do.
TEST_F(EngineTest, SnapshotTellsWhetherCompressingWouldFindWork) {
  EXPECT_FALSE(engine->Snapshot().AnyCanCompress);  // no jobs
  const int a = AddProbed("a.wav");
  engine->ApplySettings(Mp3());
  engine->SelectJob(a);
  TEngineSnapshot s = engine->Snapshot();
  EXPECT_TRUE(s.SelectedCanCompress);
  EXPECT_TRUE(s.AnyCanCompress);
  EXPECT_EQ(s.SelectedEstimate, engine->EstimateResultSize(a));

  // Done with the current settings and naming: nothing left to do.
  Run(a, Mp3());
  Succeed(0);
  s = engine->Snapshot();
  ASSERT_EQ(s.Selected.State, jsDone);
  EXPECT_FALSE(s.SelectedCanCompress);
  EXPECT_FALSE(s.AnyCanCompress);

  // Other settings make the done job eligible again.
  engine->ApplySettings(Mp3(64));
  s = engine->Snapshot();
  EXPECT_TRUE(s.SelectedCanCompress);
  EXPECT_TRUE(s.AnyCanCompress);

  // A job whose probe failed is never compressed.
  engine->AddFile(Src("missing.wav"));
  engine->SelectJob(1);
  s = engine->Snapshot();
  ASSERT_FALSE(s.Selected.Probed);
  EXPECT_FALSE(s.SelectedCanCompress);
  EXPECT_TRUE(s.AnyCanCompress);  // job a still qualifies
}

}  // namespace
