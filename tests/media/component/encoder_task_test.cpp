// The encoder component with real conversion tasks: opening inputs and
// outputs from their descriptions, runs one after another, stop, pause, the
// termination and progress events, and what the runs leave on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../task/ScriptedTask.h"
#include "MediaFixtures.h"
#include "media/base/FFLog.h"
#include "media/component/FFDecode.h"
#include "media/component/FFEncode.h"
#include "media/component/FFEncodeTask.h"

using qnbtest::EventLog;
namespace fs = std::filesystem;

namespace {

const char* const Mp3Out = "-f mp3 -c:a libmp3lame -b:a 64000 -vn";

std::string Describe(const qnb::TTerminateInfo& i) {
  if (i.TaskIndex < 0) return "final";
  return "end " + std::to_string(i.TaskIndex) + (i.Succeeded ? " ok" : "") +
         (i.ErrorRaised ? " error " + i.ErrorMessage : "");
}

// An encoder with its events recorded; loads the libraries.
struct Encoder {
  Encoder() {
    EXPECT_TRUE(enc.LoadLibraries(""));
    enc.SetProgressInterval(10);
    enc.SetOnTerminate(
        [this](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) { log.Add(Describe(info)); });
    enc.SetOnProgress([this](qnb::TCustomEncoder*, qnb::PProgressInfo info) {
      std::lock_guard lock(mutex);
      progress.push_back(*info);
      if (info->TaskIndex >= 0) log.Add("progress " + std::to_string(info->TaskIndex));
    });
  }
  ~Encoder() { enc.Stop(true); }

  // A task from in to out; its index (negative on failure).
  int Add(const fs::path& in, const fs::path& out, const std::string& inOpts = "",
          const std::string& outOpts = Mp3Out) {
    qnb::TInputOptions input;
    input.Options = inOpts;
    const int t = enc.AddTask(in.string(), &input);
    if (t < 0) return t;
    qnb::TOutputOptions output;
    output.Options = outOpts;
    return enc.SetOutput(t, out.string(), &output) < 0 ? -1 : t;
  }
  std::vector<std::string> Ends() const {
    std::vector<std::string> out;
    for (const auto& e : log.Entries())
      if (e.rfind("progress", 0) != 0) out.push_back(e);
    return out;
  }
  std::vector<qnb::TProgressInfo> Progress() {
    std::lock_guard lock(mutex);
    return progress;
  }

  EventLog log;  // outlives the encoder, whose delivery thread writes to it
  std::mutex mutex;
  std::vector<qnb::TProgressInfo> progress;
  qnb::TFFEncoder enc;
};

std::int64_t DurationMs(const fs::path& file) {
  qnb::TFFDecoder d;
  return d.LoadFile(file.string()) ? d.GetFileStreamInfo().Duration / 1000 : -1;
}

}  // namespace

TEST(EncoderTask, ThreeTasksRunOneAfterAnotherWithTheFinalEventLast) {
  qnbtest::TempDir dir;
  Encoder e;
  const fs::path in = qnbtest::ToneWav(0.5);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(e.Add(in, dir / ("out" + std::to_string(i) + ".mp3")), i) << e.enc.LastError;
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(e.Ends(), (std::vector<std::string>{"end 0 ok", "end 1 ok", "end 2 ok", "final"}));
  // Each task's progress comes before its end, and after the end of the one before.
  const auto entries = e.log.Entries();
  for (int i = 1; i < 3; ++i) {
    const auto end =
        std::find(entries.begin(), entries.end(), "end " + std::to_string(i - 1) + " ok");
    const auto next = std::find(entries.begin(), entries.end(), "progress " + std::to_string(i));
    EXPECT_LT(end - entries.begin(), next - entries.begin());
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(double(DurationMs(dir / ("out" + std::to_string(i) + ".mp3"))), 500.0, 60.0);
  EXPECT_NO_THROW(e.enc.ClearTasks());
  EXPECT_EQ(e.enc.TaskCount(), 0);
  EXPECT_FALSE(e.enc.Working());
}

TEST(EncoderTask, EveryTaskEndsWithExactlyOneFinalProgressReport) {
  qnbtest::TempDir dir;
  Encoder e;
  ASSERT_EQ(e.Add(qnbtest::ToneWav(1.0), dir / "a.mp3"), 0);
  ASSERT_EQ(e.Add(qnbtest::ToneWav(1.0), dir / "b.mp3", "", std::string(Mp3Out) + " -t 0.5"), 1);
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  for (int task = 0; task < 2; ++task) {
    std::vector<qnb::TProgressInfo> finals;
    for (const auto& p : e.Progress())
      if (p.TaskIndex == task && p.FileIndex == -1) finals.push_back(p);
    ASSERT_EQ(finals.size(), 1u) << task;
    const qnb::TProgressInfo& f = finals[0];
    EXPECT_EQ(f.FrameNumber, -1);  // audio only
    EXPECT_EQ(f.FPS, -1);
    EXPECT_GT(f.CurrentSize, 0);
    EXPECT_GT(f.BitRate, 0);
    // The end of a full run, relative to the -t limit where there is one.
    EXPECT_EQ(f.TotalDuration, task == 0 ? 1000000 : 500000);
    EXPECT_NEAR(double(f.CurrentDuration) / double(f.TotalDuration), 1.0, 0.06);
    EXPECT_EQ(e.Progress().back().TaskIndex, 1);
  }
}

TEST(EncoderTask, StopDuringTheFirstOfThreeEndsEveryTaskThenTheFinalEvent) {
  qnbtest::TempDir dir;
  Encoder e;
  // Read in real time: the first task runs for seconds unless stopped.
  ASSERT_EQ(e.Add(qnbtest::ToneWav(5.0, 8000, 1), dir / "a.mp3", "-re"), 0);
  ASSERT_EQ(e.Add(qnbtest::ToneWav(0.5), dir / "b.mp3"), 1);
  ASSERT_EQ(e.Add(qnbtest::ToneWav(0.5), dir / "c.mp3"), 2);
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("progress 0"));
  e.enc.Stop(true);
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(e.Ends(), (std::vector<std::string>{"end 0", "end 1", "end 2", "final"}));
  // The stopped run still wrote its trailer: a complete, shorter file.
  const std::int64_t ms = DurationMs(dir / "a.mp3");
  EXPECT_GT(ms, 0);
  EXPECT_LT(ms, 4000);
  // The tasks that never started wrote nothing; their empty files go with them.
  e.enc.ClearTasks();
  EXPECT_FALSE(fs::exists(dir / "b.mp3"));
  EXPECT_FALSE(fs::exists(dir / "c.mp3"));
}

TEST(EncoderTask, PauseResumeAndStopWhilePaused) {
  qnbtest::TempDir dir;
  Encoder e;
  ASSERT_EQ(e.Add(qnbtest::ToneWav(5.0, 8000, 1), dir / "a.mp3", "-re"), 0);
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("progress 0"));
  auto* task = static_cast<qnb::TFFmpeg*>(e.enc.Tasks(0));
  e.enc.Pause();
  e.enc.Pause();  // a second pause changes nothing
  EXPECT_TRUE(e.enc.Paused());
  EXPECT_EQ(task->PauseState(), 1);
  // The pause lasts at least one tick of the task clock (microseconds), so
  // that it is counted even on a fast machine.
  for (const auto paused = task->Clock(); task->Clock() == paused;) {
  }
  e.enc.Resume();
  EXPECT_EQ(task->PauseState(), 0);
  EXPECT_GT(task->PausedTime(), 0);
  e.enc.Pause();
  e.enc.Stop(true);  // wakes the paused loop, which ends and writes the trailer
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(e.Ends(), (std::vector<std::string>{"end 0", "final"}));
  EXPECT_GT(DurationMs(dir / "a.mp3"), 0);
}

TEST(EncoderTask, OperationsWhileWorkingFailAndClearingWaitsForTheFinalEvent) {
  qnbtest::TempDir dir;
  Encoder e;
  const fs::path in = qnbtest::ToneWav(5.0, 8000, 1);
  ASSERT_EQ(e.Add(in, dir / "a.mp3", "-re"), 0);
  e.enc.StartTask(1);
  auto message = [](auto f) {
    try {
      f();
    } catch (const qnb::EEncoderError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { e.enc.AddTask(in.string()); }), "Cannot AddTask while working.");
  EXPECT_EQ(message([&] { e.enc.SetOutput(0, (dir / "x.mp3").string()); }),
            "Cannot SetOutput while working.");
  EXPECT_EQ(message([&] { e.enc.RemoveTask(0); }), "Cannot RemoveTask while working.");
  EXPECT_EQ(message([&] { e.enc.StartTask(1); }), "Cannot StartTask while working.");
  EXPECT_EQ(message([&] { e.enc.ClearTasks(); }), "Cannot ClearTasks while working.");
  e.enc.Stop(true);
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(message([&] { e.enc.ClearTasks(); }), "no error");
  EXPECT_EQ(e.Add(in, dir / "b.mp3"), 0);  // idle again
}

struct RefusedCase {
  const char* name;
  const char* input;  // file name in the test folder, or "wav" for a fixture
  const char* outOpts;
  const char* error;  // part of LastError
};

class EncoderTaskRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(EncoderTaskRefused, ReturnsNegativeWithTheReasonAndKeepsNoTask) {
  const RefusedCase& c = GetParam();
  qnbtest::TempDir dir;
  Encoder e;
  const fs::path in = std::string(c.input) == "wav" ? qnbtest::ToneWav(0.5) : dir / c.input;
  EXPECT_LT(e.Add(in, dir / "out.mp3", "", c.outOpts), 0);
  EXPECT_NE(e.enc.LastError.find(c.error), std::string::npos) << e.enc.LastError;
  EXPECT_FALSE(fs::exists(dir / "out.mp3"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderTaskRefused,
    ::testing::Values(RefusedCase{"missing_input", "missing.wav", Mp3Out, "missing.wav"},
                      RefusedCase{"unknown_encoder", "wav", "-c:a no_such_codec", "no_such_codec"},
                      RefusedCase{"unknown_option", "wav", "-no_such_option 1",
                                  "Option not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderTask, SetOutputOfAReleasedTaskSaysSo) {
  qnbtest::TempDir dir;
  Encoder e;
  qnb::TInputOptions input;
  ASSERT_EQ(e.enc.AddTask(qnbtest::ToneWav(0.5).string(), &input), 0);
  delete e.enc.Tasks(0);  // destroyed elsewhere: the slot stays, empty
  EXPECT_EQ(e.enc.SetOutput(0, (dir / "out.mp3").string()), -1);
  EXPECT_EQ(e.enc.LastError, "The task #0 had been released.");
}

TEST(EncoderTask, TaskWithoutOutputEndsWithTheError) {
  Encoder e;
  ASSERT_EQ(e.enc.AddTask(qnbtest::ToneWav(0.5).string()), 0);
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(e.Ends(), (std::vector<std::string>{
                          "end 0 error At least one output file must be specified", "final"}));
}

TEST(EncoderTask, FailedInitialisationLeavesNoOutputFile) {
  qnbtest::TempDir dir;
  Encoder e;
  // The MP3 encoder refuses this sampling rate when it is opened.
  ASSERT_EQ(
      e.Add(qnbtest::ToneWav(0.5), dir / "out.mp3", "", "-f mp3 -c:a libmp3lame -ar 12345 -vn"), 0)
      << e.enc.LastError;
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  const auto ends = e.Ends();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].rfind("end 0 error ", 0), 0u) << ends[0];
  EXPECT_FALSE(fs::exists(dir / "out.mp3"));
}

TEST(EncoderTask, ProgressOptionWritesKeyValueLinesEndingWithEnd) {
  qnbtest::TempDir dir;
  Encoder e;
  const fs::path progress = dir / "progress.txt";
  ASSERT_EQ(e.Add(qnbtest::ToneWav(0.5), dir / "out.mp3", "",
                  std::string(Mp3Out) + " -progress " + progress.string()),
            0)
      << e.enc.LastError;
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  std::ifstream file(progress);
  std::stringstream text;
  text << file.rdbuf();
  const std::string lines = text.str();
  EXPECT_NE(lines.find("total_size="), std::string::npos) << lines;
  EXPECT_NE(lines.find("out_time_ms="), std::string::npos);
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines.substr(lines.size() - 13), "progress=end\n");
}

TEST(EncoderTask, NothingEncodedIsReportedAsAnEmptyOutput) {
  qnbtest::TempDir dir;
  Encoder e;
  std::mutex mutex;
  std::vector<std::string> warnings;
  qnb::GetLogger().SetOnLog([&](const void*, int, qnb::TLogLevel level, const std::string& text) {
    std::lock_guard lock(mutex);
    if (level == qnb::llWarning) warnings.push_back(text);
  });
  // Starting beyond the end of the input cuts everything away.
  ASSERT_EQ(e.Add(qnbtest::ToneWav(0.5), dir / "out.mp3", "-ss 10"), 0) << e.enc.LastError;
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  qnb::GetLogger().SetOnLog(nullptr);
  std::lock_guard lock(mutex);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Output file is empty, nothing was encoded (check -ss / -t / -frames "
                      "parameters if used)"),
            warnings.end());
}

TEST(EncoderTask, HookAndJoinSwitchesAreSpelledAsTheOptionTableKnowsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"-vn -audiooutputhook -b:a 64k", "-vn -AudioOutputHook -b:a 64k"},
      {"-AUDIOINPUTHOOK", "-AudioInputHook"},
      {"-videoinputhook -videooutputhook -frameinputhook -frameoutputhook",
       "-VideoInputHook -VideoOutputHook -FrameInputHook -FrameOutputHook"},
      {"-join -join", "-Join -Join"},
      {"-joint -xjoin", "-joint -xjoin"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(qnb::CanonicalHookSwitches(in), out) << in;
}

// The component's own events around a task: the input before its streams are
// analysed, and the samples of the output when the description asks for them.
TEST(EncoderTask, BeforeFindStreamInfoAndAudioOutputHookReachTheirHandlers) {
  qnbtest::TempDir dir;
  Encoder e;
  std::vector<AVFormatContext*> contexts;
  e.enc.SetOnBeforeFindStreamInfo(
      [&](qnb::TConversionTask&, AVFormatContext* context) { contexts.push_back(context); });
  std::atomic<int> hooked{0}, taskIndex{-1};
  e.enc.SetOnAudioOutputHook([&](qnb::TCustomEncoder*, int task, std::int64_t, void* frame,
                                 int size, int rate, int channels, int) {
    if (frame != nullptr && size > 0 && rate == 44100 && channels == 2) ++hooked;
    taskIndex = task;
  });
  qnb::TInputOptions input;
  ASSERT_EQ(e.enc.AddTask(qnbtest::ToneWav(0.5).string(), &input), 0);
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_NE(contexts[0], nullptr);
  qnb::TOutputOptions output;
  output.Options = std::string(Mp3Out) + " -audiooutputhook";
  output.AudioOutputHook = true;
  ASSERT_EQ(e.enc.SetOutput(0, (dir / "out.mp3").string(), &output), 0) << e.enc.LastError;
  e.enc.StartTask(1);
  ASSERT_TRUE(e.log.WaitFor("final"));
  EXPECT_EQ(e.Ends(), (std::vector<std::string>{"end 0 ok", "final"}));
  EXPECT_GT(hooked, 0);
  EXPECT_EQ(taskIndex, 0);
}

// The owner normally stops first; destroying the component mid-run still
// stops the running task, waits for it and releases everything.
TEST(EncoderTask, DestroyingTheEncoderMidRunStopsAndReleasesTheTask) {
  qnbtest::TempDir dir;
  EventLog log;
  {
    qnb::TFFEncoder enc;
    ASSERT_TRUE(enc.LoadLibraries(""));
    enc.SetProgressInterval(10);
    enc.SetOnProgress([&](qnb::TCustomEncoder*, qnb::PProgressInfo) { log.Add("progress"); });
    qnb::TInputOptions input;
    input.Options = "-re";
    ASSERT_EQ(enc.AddTask(qnbtest::ToneWav(5.0, 8000, 1).string(), &input), 0);
    qnb::TOutputOptions output;
    output.Options = Mp3Out;
    ASSERT_EQ(enc.SetOutput(0, (dir / "a.mp3").string(), &output), 0);
    enc.StartTask(1);
    ASSERT_TRUE(log.WaitFor("progress"));
  }
  // Stopped, not failed: the trailer was written, the file is readable.
  const std::int64_t ms = DurationMs(dir / "a.mp3");
  EXPECT_GT(ms, 0);
  EXPECT_LT(ms, 4000);
}
