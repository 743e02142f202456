// The encoder component's task scheduling and event delivery, with scripted
// tasks: starts one after another, stop, pause, the final event, clearing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../task/ScriptedTask.h"
#include "media/component/FFEncode.h"

using qnbtest::EventLog;
using qnbtest::ScriptedTask;

namespace {

class TestEncoder : public qnb::TCustomEncoder {
 public:
  ScriptedTask& Add(EventLog& log) {
    auto task = std::make_unique<ScriptedTask>(log, TaskCount());
    ScriptedTask& ref = *task;
    AppendTask(std::move(task));
    return ref;
  }
  ScriptedTask& Task(int i) { return static_cast<ScriptedTask&>(*Tasks(i)); }
};

std::string Describe(const qnb::TTerminateInfo& i) {
  if (i.TaskIndex < 0) return "final";
  return "end " + std::to_string(i.TaskIndex) + (i.Succeeded ? " ok" : "") +
         (i.ErrorRaised ? " error " + i.ErrorMessage : "");
}

// Records every termination event; remembers how many tasks ran at once.
struct Recorder {
  EventLog log;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};

  void Attach(TestEncoder& enc) {
    enc.SetOnTerminate(
        [this](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) { log.Add(Describe(info)); });
  }
  std::vector<std::string> Ends() const {
    std::vector<std::string> out;
    for (const auto& e : log.Entries())
      if (e.rfind("start", 0) != 0) out.push_back(e);
    return out;
  }
};

TEST(EncoderSchedule, OneAtATimeInOrderWithTheFinalEventLast) {
  Recorder rec;  // outlives the encoder, whose delivery thread writes to it
  TestEncoder enc;
  rec.Attach(enc);
  for (int i = 0; i < 3; ++i) {
    ScriptedTask& t = enc.Add(rec.log);
    t.Release();
    // A task starts only after every earlier one has reported its end.
    t.onStep = [&enc, &rec, i](ScriptedTask&) {
      for (int k = 0; k < i; ++k) EXPECT_TRUE(enc.Tasks(k)->Terminated());
      EXPECT_GE(enc.FinishedCount(), i);
      int now = ++rec.running;
      int seen = rec.mostAtOnce;
      while (now > seen && !rec.mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      --rec.running;
    };
  }
  enc.StartTask(1);
  ASSERT_TRUE(rec.log.WaitFor("final"));
  EXPECT_EQ(rec.Ends(), (std::vector<std::string>{"end 0 ok", "end 1 ok", "end 2 ok", "final"}));
  std::vector<std::string> starts;
  for (const auto& e : rec.log.Entries())
    if (e.rfind("start", 0) == 0) starts.push_back(e);
  EXPECT_EQ(starts, (std::vector<std::string>{"start 0", "start 1", "start 2"}));
  EXPECT_EQ(rec.mostAtOnce, 1);
  EXPECT_TRUE(enc.AllDone());
  EXPECT_TRUE(enc.Working());
  // The tasks ran on the encoder's worker threads, which one after another
  // may reuse, never on the caller's.
  for (int i = 0; i < 3; ++i) EXPECT_NE(enc.Task(i).runThread.load(), std::this_thread::get_id());
}

// The next task starts while the end of the one before is still on its way
// to the handler; its progress waits for that end to be delivered.
TEST(EncoderSchedule, ProgressOfTheNextTaskFollowsTheEndOfTheOneBefore) {
  EventLog log;
  TestEncoder enc;
  enc.SetOnTerminate([&log](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow handler
    log.Add(Describe(info));
  });
  enc.SetOnProgress([&log](qnb::TCustomEncoder*, qnb::PProgressInfo info) {
    log.Add("progress " + std::to_string(info->TaskIndex));
  });
  for (int i = 0; i < 2; ++i) {
    ScriptedTask& t = enc.Add(log);
    t.onStep = [](ScriptedTask& self) {
      self.Report(qnb::TProgressValues{});
      self.Release();
    };
  }
  enc.StartTask(1);
  ASSERT_TRUE(log.WaitFor("final"));
  std::vector<std::string> events;
  for (const auto& e : log.Entries())
    if (e.rfind("start", 0) != 0) events.push_back(e);
  EXPECT_EQ(events, (std::vector<std::string>{"progress 0", "end 0 ok", "progress 1", "end 1 ok",
                                              "final"}));
}

TEST(EncoderSchedule, StopDuringTheFirstOfThreeEndsAllThenTheFinalEvent) {
  Recorder rec;  // outlives the encoder, whose delivery thread writes to it
  TestEncoder enc;
  rec.Attach(enc);
  for (int i = 0; i < 3; ++i) enc.Add(rec.log);
  enc.StartTask(1);
  ASSERT_TRUE(rec.log.WaitFor("start 0"));
  enc.Stop(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(enc.Tasks(i)->Terminated()) << i;
  EXPECT_EQ(enc.Task(1).PauseState(), -1);
  EXPECT_EQ(enc.Task(2).PauseState(), -1);
  ASSERT_TRUE(rec.log.WaitFor("final"));
  EXPECT_EQ(rec.Ends(), (std::vector<std::string>{"end 0", "end 1", "end 2", "final"}));
  EXPECT_EQ(enc.Task(1).steps, 0);
  EXPECT_EQ(enc.Task(2).steps, 0);
}

TEST(EncoderSchedule, AllAtOnceOnTheCallersThread) {
  Recorder rec;  // outlives the encoder, whose delivery thread writes to it
  TestEncoder enc;
  // The handler of the final event may clear the tasks, as the engine does.
  enc.SetOnTerminate([&](qnb::TCustomEncoder* sender, const qnb::TTerminateInfo& info) {
    rec.log.Add(Describe(info));
    if (info.TaskIndex < 0) sender->ClearTasks();
  });
  for (int i = 0; i < 3; ++i) enc.Add(rec.log).Release();
  enc.Task(1).failWith = true;
  enc.StartTask(0);
  EXPECT_EQ(rec.Ends(), (std::vector<std::string>{"end 0 ok", "end 1 error Error while filtering",
                                                  "end 2 ok", "final"}));
  EXPECT_FALSE(enc.Working());
  EXPECT_EQ(enc.TaskCount(), 0);
}

TEST(EncoderSchedule, OperationsWhileWorkingFailAndClearOnlyAfterTheFinalEvent) {
  Recorder rec;  // outlives the encoder, whose delivery thread writes to it
  TestEncoder enc;
  rec.Attach(enc);
  ScriptedTask& first = enc.Add(rec.log);
  enc.StartTask(1);
  ASSERT_TRUE(rec.log.WaitFor("start 0"));
  try {
    enc.StartTask(1);
    ADD_FAILURE() << "StartTask while working";
  } catch (const qnb::EEncoderError& e) {
    EXPECT_STREQ(e.what(), "Cannot StartTask while working.");
  }
  try {
    enc.RemoveTask(0);
    ADD_FAILURE() << "RemoveTask while working";
  } catch (const qnb::EEncoderError& e) {
    EXPECT_STREQ(e.what(), "Cannot RemoveTask while working.");
  }
  try {
    enc.ClearTasks();
    ADD_FAILURE() << "ClearTasks before the final event";
  } catch (const qnb::EEncoderError& e) {
    EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
  }
  first.Release();
  ASSERT_TRUE(rec.log.WaitFor("final"));
  enc.ClearTasks();
  EXPECT_FALSE(enc.Working());
  EXPECT_FALSE(enc.AllDone());
  EXPECT_EQ(enc.TaskCount(), 0);
  // Idle again: a new run can be set up.
  enc.Add(rec.log).Release();
  enc.StartTask(1);
  ASSERT_TRUE(rec.log.WaitFor("end 0 ok"));
}

TEST(EncoderSchedule, PauseResumeAndStopWhilePaused) {
  Recorder rec;  // outlives the encoder, whose delivery thread writes to it
  TestEncoder enc;
  rec.Attach(enc);
  enc.Add(rec.log);
  enc.Add(rec.log);
  enc.Pause();  // not working: nothing happens
  EXPECT_FALSE(enc.Paused());
  enc.StartTask(1);
  ASSERT_TRUE(rec.log.WaitFor("start 0"));
  enc.Pause();
  EXPECT_TRUE(enc.Paused());
  EXPECT_EQ(enc.Task(0).PauseState(), 1);
  enc.Resume();
  EXPECT_FALSE(enc.Paused());
  EXPECT_EQ(enc.Task(0).PauseState(), 0);
  enc.Pause();
  enc.Stop(true);
  ASSERT_TRUE(rec.log.WaitFor("final"));
  EXPECT_EQ(rec.Ends(), (std::vector<std::string>{"end 0", "end 1", "final"}));
  EXPECT_EQ(enc.Task(1).steps, 0);
}

TEST(EncoderSchedule, ProgressIntervalsAreAtLeastTenMilliseconds) {
  EventLog log;
  TestEncoder enc;
  ScriptedTask& before = enc.Add(log);
  EXPECT_EQ(before.ProgressInterval(), 500000);
  enc.SetProgressInterval(5);
  EXPECT_EQ(enc.ProgressInterval(), 10);
  EXPECT_EQ(before.ProgressInterval(), 10000);
  EXPECT_EQ(enc.Add(log).ProgressInterval(), 10000);
  enc.SetProgressInterval(250);
  EXPECT_EQ(before.ProgressInterval(), 250000);
  enc.SetPreviewInterval(-3);
  EXPECT_EQ(enc.PreviewInterval(), 10);
}

TEST(EncoderSchedule, ProgressReachesTheHandlerWithTheTaskIndex) {
  EventLog log;
  TestEncoder enc;
  std::vector<qnb::TProgressInfo> seen;
  enc.SetOnProgress([&](qnb::TCustomEncoder*, qnb::PProgressInfo p) { seen.push_back(*p); });
  enc.Add(log);
  ScriptedTask& second = enc.Add(log);
  qnb::TProgressValues v;
  v.FileIndex = -1;
  v.BitRate = 128.5f;
  v.CurrentSize = 4096;
  v.CurrentDuration = 2000000;
  v.TotalDuration = 4000000;
  second.Report(v);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].TaskIndex, 1);
  EXPECT_EQ(seen[0].FileIndex, -1);
  EXPECT_EQ(seen[0].FrameNumber, -1);
  EXPECT_EQ(seen[0].FPS, -1);
  EXPECT_FLOAT_EQ(seen[0].BitRate, 128.5f);
  EXPECT_EQ(seen[0].CurrentSize, 4096);
  EXPECT_EQ(seen[0].CurrentDuration, 2000000);
  EXPECT_EQ(seen[0].TotalDuration, 4000000);
}

// With an application object, progress and termination events run on its
// thread while the tasks run on their own.
TEST(EncoderSchedule, EventsRunOnTheMainThread) {
  int argc = 1;
  char name[] = "qnb_tests_media";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EventLog log;
  TestEncoder enc;
  std::atomic<bool> allOnMain{true};
  std::atomic<int> progress{0};
  QEventLoop loop;
  enc.SetOnTerminate([&](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
    if (QThread::currentThread() != app.thread()) allOnMain = false;
    log.Add(Describe(info));
    if (info.TaskIndex < 0) loop.quit();
  });
  enc.SetOnProgress([&](qnb::TCustomEncoder*, qnb::PProgressInfo) {
    if (QThread::currentThread() != app.thread()) allOnMain = false;
    ++progress;
  });
  for (int i = 0; i < 2; ++i) {
    ScriptedTask& t = enc.Add(log);
    t.onStep = [](ScriptedTask& self) {
      self.Report(qnb::TProgressValues{});
      self.Release();
    };
  }
  QTimer::singleShot(0, [&] { enc.StartTask(1); });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // against hangs
  loop.exec();
  EXPECT_EQ(log.Entries().back(), "final");
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(progress, 2);
  EXPECT_NE(enc.Task(0).runThread.load(), std::this_thread::get_id());
}

// Stop with wait on the main thread keeps serving the calls that the tasks
// hand to it, so a task waiting for its progress event cannot lock it up.
TEST(EncoderSchedule, StopWaitingOnTheMainThreadServesPendingEvents) {
  int argc = 1;
  char name[] = "qnb_tests_media";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EventLog log;
  TestEncoder enc;
  std::atomic<int> progress{0};
  enc.SetOnProgress([&](qnb::TCustomEncoder*, qnb::PProgressInfo) { ++progress; });
  enc.SetOnTerminate(
      [&](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) { log.Add(Describe(info)); });
  ScriptedTask& t = enc.Add(log);
  t.onStep = [](ScriptedTask& self) { self.Report(qnb::TProgressValues{}); };
  enc.Add(log);
  enc.StartTask(1);
  while (progress < 3) QCoreApplication::processEvents();
  enc.Stop(true);
  EXPECT_TRUE(enc.Task(0).Terminated());
  EXPECT_TRUE(enc.Task(1).Terminated());
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (log.Entries().back() == "final") loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  std::vector<std::string> ends;
  for (const auto& e : log.Entries())
    if (e.rfind("start", 0) != 0) ends.push_back(e);
  EXPECT_EQ(ends, (std::vector<std::string>{"end 0", "end 1", "final"}));
}

}  // namespace
