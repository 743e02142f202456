// What a batch of tasks holds: a deferred task opens its files only when it
// starts, and every task gives its library objects back as it ends, so that
// a long list costs neither files nor memory per task that ran or waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../task/ScriptedTask.h"
#include "MediaFixtures.h"
#include "media/component/FFEncode.h"
#include "media/component/FFEncodeTask.h"

namespace fs = std::filesystem;

namespace {

const char* const Mp3Out = "-f mp3 -c:a libmp3lame -b:a 64000 -vn";

int OpenFileCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// An encoder whose termination handler notes, for each task as it ends,
// whether the task still holds anything of its run.
struct Batch {
  explicit Batch(bool defer) {
    EXPECT_TRUE(enc.LoadLibraries(""));
    enc.DeferOpening = defer;
    enc.SetOnTerminate([this](qnb::TCustomEncoder* sender, const qnb::TTerminateInfo& info) {
      if (info.TaskIndex < 0) {
        log.Add("final");
        return;
      }
      const auto* task = static_cast<qnb::TFFmpeg*>(sender->Tasks(info.TaskIndex));
      std::lock_guard lock(mutex);
      ends.push_back({info.TaskIndex, info.Succeeded, info.ErrorMessage,
                      task != nullptr && task->HoldsRunResources()});
    });
  }
  ~Batch() { enc.Stop(true); }

  int Add(const fs::path& in, const fs::path& out) {
    const int t = enc.AddTask(in.string());
    if (t < 0) return t;
    qnb::TOutputOptions output;
    output.Options = Mp3Out;
    return enc.SetOutput(t, out.string(), &output) < 0 ? -1 : t;
  }

  struct End {
    int task;
    bool succeeded;
    std::string error;
    bool holdsRun;
  };
  std::vector<End> Ends() {
    std::lock_guard lock(mutex);
    return ends;
  }

  qnbtest::EventLog log;
  std::mutex mutex;
  std::vector<End> ends;
  qnb::TFFEncoder enc;
};

}  // namespace

// Each task is looked at in its own termination event, before the list is
// cleared: its files, records, codecs, packets and input decoders are gone.
TEST(EncoderRelease, EveryTaskGivesItsLibraryObjectsBackWhenItEnds) {
  for (const bool defer : {false, true}) {
    for (const int atOnce : {1, 2}) {
      SCOPED_TRACE((defer ? "deferred, " : "opened at once, ") + std::to_string(atOnce));
      qnbtest::TempDir dir;
      Batch b(defer);
      const fs::path in = qnbtest::ToneWav(0.2);
      constexpr int kTasks = 12;
      for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(b.Add(in, dir / ("out" + std::to_string(i) + ".mp3")), i) << b.enc.LastError;
      b.enc.StartTask(atOnce);
      ASSERT_TRUE(b.log.WaitFor("final"));
      const auto ends = b.Ends();
      ASSERT_EQ(ends.size(), std::size_t(kTasks));
      for (const auto& end : ends) {
        EXPECT_TRUE(end.succeeded) << end.task << ": " << end.error;
        EXPECT_FALSE(end.holdsRun) << "task " << end.task;
      }
      EXPECT_NO_THROW(b.enc.ClearTasks());
    }
  }
}

// Waiting tasks hold no file; each opens its own when it starts, after the
// start event has named its output.
TEST(EncoderRelease, DeferredTasksOpenTheirFilesOnlyWhenTheyStart) {
  qnbtest::TempDir dir;
  Batch b(true);
  std::vector<int> started;
  b.enc.SetOnTaskStart(
      [&](qnb::TCustomEncoder*, int task, qnb::TInputOptions&, qnb::TOutputOptions& output) {
        std::lock_guard lock(b.mutex);
        started.push_back(task);
        output.FileName = (dir / ("named" + std::to_string(task) + ".mp3")).string();
        return std::string();
      });
  const fs::path in = qnbtest::ToneWav(0.2);
  const int before = OpenFileCount();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(b.Add(in, dir / "unused.mp3"), i) << b.enc.LastError;
  EXPECT_EQ(OpenFileCount(), before);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  b.enc.StartTask(2);
  ASSERT_TRUE(b.log.WaitFor("final"));
  {
    std::lock_guard lock(b.mutex);
    EXPECT_EQ(started.size(), 20u);
  }
  for (int i = 0; i < 20; ++i)
    EXPECT_GT(fs::file_size(dir / ("named" + std::to_string(i) + ".mp3")), 0u) << i;
  EXPECT_FALSE(fs::exists(dir / "unused.mp3"));
}

// The start event may describe the task only then: options and file names
// it gives are the ones the task opens with.
TEST(EncoderRelease, ADeferredTaskOpensWithTheDescriptionItsStartGives) {
  qnbtest::TempDir dir;
  Batch b(true);
  const fs::path in = qnbtest::ToneWav(0.2);
  b.enc.SetOnTaskStart(
      [&](qnb::TCustomEncoder*, int, qnb::TInputOptions& input, qnb::TOutputOptions& output) {
        input.FileName = in.string();
        output.FileName = (dir / "given.wav").string();
        output.Options = "-c:a pcm_s16le -f wav";
        return std::string();
      });
  const int t = b.enc.AddTask((dir / "placeholder.wav").string());
  ASSERT_GE(t, 0) << b.enc.LastError;
  ASSERT_GE(b.enc.SetOutput(t, (dir / "placeholder.mp3").string()), 0) << b.enc.LastError;
  b.enc.StartTask(1);
  ASSERT_TRUE(b.log.WaitFor("final"));
  const auto ends = b.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].succeeded) << ends[0].error;
  std::ifstream result(dir / "given.wav", std::ios::binary);
  char riff[4] = {};
  result.read(riff, 4);
  EXPECT_EQ(std::string(riff, 4), "RIFF");
  EXPECT_FALSE(fs::exists(dir / "placeholder.mp3"));
}

// What would have been refused when the task was added ends the task with
// the same reason; a start the owner refuses opens nothing.
TEST(EncoderRelease, ADeferredTaskThatCannotOpenEndsWithTheReason) {
  qnbtest::TempDir dir;
  Batch b(true);
  b.enc.SetOnTaskStart(
      [](qnb::TCustomEncoder*, int task, qnb::TInputOptions&, qnb::TOutputOptions&) {
        return task == 2 ? std::string("No room for the result") : std::string();
      });
  const fs::path in = qnbtest::ToneWav(0.2);
  ASSERT_EQ(b.Add(dir / "missing.wav", dir / "a.mp3"), 0);
  ASSERT_EQ(b.Add(in, dir / "no" / "folder" / "b.mp3"), 1);
  ASSERT_EQ(b.Add(in, dir / "c.mp3"), 2);
  ASSERT_EQ(b.Add(in, dir / "d.mp3"), 3);
  b.enc.StartTask(1);
  ASSERT_TRUE(b.log.WaitFor("final"));
  const auto ends = b.Ends();
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_NE(ends[0].error.find("No such file or directory"), std::string::npos) << ends[0].error;
  EXPECT_NE(ends[1].error.find("No such file or directory"), std::string::npos) << ends[1].error;
  EXPECT_EQ(ends[2].error, "No room for the result");
  EXPECT_TRUE(ends[3].succeeded) << ends[3].error;
  for (const auto& end : ends) EXPECT_FALSE(end.holdsRun) << end.task;
  EXPECT_FALSE(fs::exists(dir / "c.mp3"));
  EXPECT_GT(fs::file_size(dir / "d.mp3"), 0u);
}

// A stop that comes while a task is opening its files ends it as stopped,
// not as failed, and leaves no output.
TEST(EncoderRelease, ADeferredTaskStoppedAsItStartsEndsAsStopped) {
  qnbtest::TempDir dir;
  Batch b(true);
  b.enc.SetOnTaskStart(
      [](qnb::TCustomEncoder* sender, int, qnb::TInputOptions&, qnb::TOutputOptions&) {
        sender->Stop(false);
        return std::string();
      });
  const fs::path in = qnbtest::ToneWav(0.2);
  ASSERT_EQ(b.Add(in, dir / "a.mp3"), 0);
  ASSERT_EQ(b.Add(in, dir / "b.mp3"), 1);
  b.enc.StartTask(1);
  ASSERT_TRUE(b.log.WaitFor("final"));
  const auto ends = b.Ends();
  ASSERT_EQ(ends.size(), 2u);
  for (const auto& end : ends) {
    EXPECT_FALSE(end.succeeded) << end.task;
    EXPECT_EQ(end.error, "") << end.task;
    EXPECT_FALSE(end.holdsRun) << end.task;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
