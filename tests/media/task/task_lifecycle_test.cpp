// Life cycle of one conversion task: start, pause, stop, the one termination
// report, and release on destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ScriptedTask.h"

using qnbtest::EventLog;
using qnbtest::ScriptedTask;

namespace {

struct Terminations {
  std::atomic<int> count{0};
  std::atomic<std::thread::id> thread{};
  bool succeeded = false;
  bool errorRaised = false;
  std::string message;
  void Attach(ScriptedTask& task, EventLog& log) {
    task.OnTerminateCallback = [this, &log](qnb::TConversionTask& t) {
      thread = std::this_thread::get_id();
      succeeded = t.Succeeded();
      errorRaised = t.ErrorRaised();
      message = t.ErrorMessage();
      ++count;
      log.Add("terminated");
    };
  }
};

TEST(TaskLifecycle, CancelOfNeverStartedTaskReportsOnceFromItsOwnThread) {
  EventLog log;
  ScriptedTask task(log, 0);
  Terminations t;
  t.Attach(task, log);

  task.RequestStop(true);  // never started: returns at once
  task.Cancel(true);
  EXPECT_EQ(t.count, 1);
  EXPECT_NE(t.thread.load(), std::this_thread::get_id());
  EXPECT_FALSE(t.succeeded);
  EXPECT_FALSE(t.errorRaised);
  EXPECT_TRUE(task.Terminated());
  EXPECT_EQ(task.PauseState(), -1);

  task.Cancel(true);
  task.StartConversion(true);  // a task runs at most once
  EXPECT_EQ(t.count, 1);
  EXPECT_TRUE(log.Entries().size() == 1);
}

TEST(TaskLifecycle, StartWithoutOutputReportsTheErrorInTheCallersThread) {
  EventLog log;
  ScriptedTask task(log, 0);
  task.hasOutput = false;
  Terminations t;
  t.Attach(task, log);

  task.StartConversion(true);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(t.thread.load(), std::this_thread::get_id());
  EXPECT_TRUE(t.errorRaised);
  EXPECT_FALSE(t.succeeded);
  EXPECT_EQ(t.message, "At least one output file must be specified");
  EXPECT_EQ(task.steps, 0);
  task.Cancel(true);
  EXPECT_EQ(t.count, 1);
}

TEST(TaskLifecycle, RunErrorIsReportedAndEverythingReleased) {
  EventLog log;
  ScriptedTask task(log, 0);
  task.failWith = true;
  Terminations t;
  t.Attach(task, log);

  task.StartConversion(false);
  EXPECT_EQ(t.count, 1);
  EXPECT_TRUE(t.errorRaised);
  EXPECT_FALSE(t.succeeded);
  EXPECT_EQ(t.message, "Error while filtering");
  EXPECT_EQ(task.releases, 1);
  EXPECT_FALSE(task.Running());
  EXPECT_TRUE(task.Terminated());
}

TEST(TaskLifecycle, RunOnCallersThreadSucceeds) {
  EventLog log;
  ScriptedTask task(log, 0);
  task.Release();
  Terminations t;
  t.Attach(task, log);

  task.StartConversion(false);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(task.runThread.load(), std::this_thread::get_id());
  EXPECT_TRUE(t.succeeded);
  EXPECT_FALSE(t.errorRaised);
  EXPECT_EQ(task.releases, 1);
}

TEST(TaskLifecycle, PauseTwiceResumeOnceAndStopWhilePaused) {
  EventLog log;
  ScriptedTask task(log, 0);
  Terminations t;
  t.Attach(task, log);
  task.StartConversion(true);
  ASSERT_TRUE(log.WaitFor("start 0"));

  task.Pause();
  task.Pause();
  EXPECT_EQ(task.PauseState(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  task.Resume();
  EXPECT_EQ(task.PauseState(), 0);
  const std::int64_t paused = task.PausedTime();
  EXPECT_GT(paused, 0);
  // The loop goes on after one resume.
  const int before = task.steps;
  while (task.steps == before) std::this_thread::yield();

  task.Pause();
  const int frozen = task.steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // At most the iteration that was under way when the pause came.
  EXPECT_LE(task.steps, frozen + 1);
  task.RequestStop(true);  // wakes the paused loop, which then ends
  EXPECT_TRUE(log.WaitFor("terminated"));
  EXPECT_EQ(t.count, 1);
  EXPECT_FALSE(t.succeeded);
  EXPECT_FALSE(t.errorRaised);
  EXPECT_FALSE(task.Running());
  EXPECT_GE(task.PausedTime(), paused);
}

// A pause and a resume within one microsecond of the clock still count as
// a pause: callers may rely on a resumed task showing paused time.
TEST(TaskLifecycle, EveryPauseCountsInThePausedTime) {
  EventLog log;
  ScriptedTask task(log, 0);
  Terminations t;
  t.Attach(task, log);
  task.StartConversion(true);
  ASSERT_TRUE(log.WaitFor("start 0"));
  constexpr int kPauses = 5000;
  for (int i = 0; i < kPauses; ++i) {
    const std::int64_t before = task.PausedTime();
    task.Pause();
    task.Resume();
    ASSERT_GT(task.PausedTime(), before) << "pause " << i;
  }
  EXPECT_GE(task.PausedTime(), kPauses);
  task.RequestStop(true);
  EXPECT_TRUE(log.WaitFor("terminated"));
}

TEST(TaskLifecycle, DestroyingARunningTaskStopsAndJoinsBeforeReleasing) {
  EventLog log;
  auto task = std::make_unique<ScriptedTask>(log, 0);
  Terminations t;
  t.Attach(*task, log);
  task->StartConversion(true);
  ASSERT_TRUE(log.WaitFor("start 0"));
  ScriptedTask* raw = task.get();
  std::atomic<int> released{-1};
  raw->OnOwnerRemoval = [&](qnb::TConversionTask&) { released = raw->releases.load(); };
  task.reset();
  EXPECT_EQ(released, 0);  // the owner hears of it before anything is released
  EXPECT_EQ(t.count, 1);
  EXPECT_FALSE(t.succeeded);
}

TEST(TaskLifecycle, ReleasedExactlyOnceAndNeverWhileTheRunIsGoing) {
  EventLog log;
  auto task = std::make_unique<ScriptedTask>(log, 0);
  task->StartConversion(true);
  ASSERT_TRUE(log.WaitFor("start 0"));
  task->Release();
  task->RequestStop(true);
  EXPECT_EQ(task->releases, 1);
  EXPECT_FALSE(task->cleanedWhileRunning);
  ScriptedTask* raw = task.get();
  std::atomic<int> cleanUps{0};
  raw->OnOwnerRemoval = [&](qnb::TConversionTask&) { cleanUps = raw->cleanUps.load(); };
  task.reset();
  EXPECT_EQ(cleanUps, 1);  // the destructor's clean-up came on top and found nothing
}

TEST(TaskLifecycle, ProgressAtMostOncePerInterval) {
  EventLog log;
  ScriptedTask task(log, 0);
  task.SetProgressInterval(10000);
  // The first call of a run only records the time.
  EXPECT_FALSE(task.ProgressDueAt(1000000));
  EXPECT_FALSE(task.ProgressDueAt(1009999));
  EXPECT_TRUE(task.ProgressDueAt(1010000));
  EXPECT_FALSE(task.ProgressDueAt(1015000));
  EXPECT_TRUE(task.ProgressDueAt(1020000));
}

}  // namespace
