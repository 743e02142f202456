// The engine converting real files through the real encoder component.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ChangeWatch.h"
#include "EngineEncoderFixture.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST_F(EngineEncoder, SingleJobRunConvertsTheFileAndReportsTheResult) {
  const std::string src = AddCopy(qnbtest::ToneWav(2.0), "song.wav");
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 96;
  ASSERT_TRUE(RunAndWait(0, p));

  const TFileItem job = Job(0);
  EXPECT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_EQ(job.ResultFile, (dir / "qnb_song.mp3").string());
  EXPECT_GT(job.ResultSize, 0);
  EXPECT_EQ(job.ResultSize, std::int64_t(fs::file_size(job.ResultFile)));
  {
    EXPECT_EQ(View().RunState, jsDone);
    EXPECT_EQ(View().Progress.FilesSucceeded, 1);
    EXPECT_EQ(View().SelectedResultSize, job.ResultSize);
  }
  const qnbtest::ResultLook look = qnbtest::LookAt(job.ResultFile);
  EXPECT_EQ(look.format, "mp3");
  EXPECT_NEAR(double(look.durationMs), 2000.0, 100.0);
  EXPECT_EQ(HiddenFiles(), 0);
  EXPECT_EQ(ReadAll(src), ReadAll(qnbtest::ToneWav(2.0).string()));
}

namespace {

struct FormatCase {
  const char* name;
  std::uint8_t format;
  const char* extension;  // of the result; empty: the source's own
  const char* demuxer;    // what a decoder calls the result; empty: the source's own
  int channels, rate;     // of the result; 0: the source's
};

const FormatCase Formats[] = {
    {"original", ffOriginal, "", "", 0, 0}, {"mp3", ffMP3, ".mp3", "mp3", 0, 0},
    {"ogg", ffOGG, ".ogg", "ogg", 0, 0},    {"aac", ffAAC, ".aac", "aac", 0, 0},
    {"wma", ffWMA, ".wma", "asf", 0, 0},    {"amr", ffAMR, ".amr", "amr", 1, 8000},
};

class EngineEncoderFormats : public EngineEncoder,
                             public ::testing::WithParamInterface<FormatCase> {};

}  // namespace

// Both sources of an all-jobs run become complete results of the format.
TEST_P(EngineEncoderFormats, AllJobsRunConvertsEverySource) {
  const FormatCase& c = GetParam();
  qnbtest::AudioShape mono;
  mono.channels = 1;
  mono.sampleRate = 22050;
  mono.seconds = 2.0;
  const std::string sources[] = {
      AddCopy(qnbtest::ToneWav(2.0), "first.wav"),
      AddCopy(qnbtest::LibAudioFile(qnbtest::LibAudioFormat::AacM4a, mono), "second.m4a")};
  const std::string demuxers[] = {"wav", "mov,mp4,m4a,3gp,3g2,mj2"};
  const int channels[] = {2, 1}, rates[] = {44100, 22050};
  const std::string before[] = {ReadAll(sources[0]), ReadAll(sources[1])};
  TComprParams p;
  p.FileFormat = c.format;
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(-1, p));
  {
    EXPECT_EQ(View().RunState, jsAllDone);
    EXPECT_EQ(View().Progress.FilesInRun, 2);
    EXPECT_EQ(View().Progress.FilesSucceeded, 2);
    EXPECT_NEAR(View().Progress.OverallPercent, 100, 5);
  }
  for (int i = 0; i < 2; ++i) {
    const TFileItem job = Job(i);
    SCOPED_TRACE(job.SourceFile);
    EXPECT_EQ(job.State, jsDone) << job.Comment;
    const fs::path result(job.ResultFile);
    const std::string ext = *c.extension ? c.extension : fs::path(sources[i]).extension().string();
    EXPECT_EQ(result, fs::path(sources[i]).parent_path() /
                          ("qnb_" + fs::path(sources[i]).stem().string() + ext));
    EXPECT_EQ(job.ResultSize, std::int64_t(fs::file_size(result)));
    const qnbtest::ResultLook look = qnbtest::LookAt(job.ResultFile);
    EXPECT_EQ(look.format, *c.demuxer ? c.demuxer : demuxers[i]);
    EXPECT_NEAR(double(look.durationMs), 2000.0, 150.0);
    EXPECT_EQ(look.channels, c.channels ? c.channels : channels[i]);
    EXPECT_EQ(look.sampleRate, c.rate ? c.rate : rates[i]);
    EXPECT_EQ(ReadAll(sources[i]), before[i]);
  }
  EXPECT_EQ(HiddenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineEncoderFormats, ::testing::ValuesIn(Formats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineEncoder, SingleJobPercentagesReachTheEnd) {
  AddCopy(qnbtest::ToneWav(2.0), "song.wav");
  TComprParams p;
  p.FileFormat = ffOGG;
  p.AudioBitrate = 80;
  ASSERT_TRUE(RunAndWait(0, p));
  EXPECT_EQ(Job(0).State, jsDone) << Job(0).Comment;
  EXPECT_NEAR(View().Progress.FilePercent, 100, 5);
  EXPECT_EQ(View().Progress.OverallPercent, View().Progress.FilePercent);
  EXPECT_GE(View().Progress.EstimatedSec, View().Progress.ElapsedSec);
  EXPECT_GE(View().Progress.RemainingSec, 0);
}

// The result path is the source itself: the source stays whole until a
// complete result replaces it, and a failed run leaves it as it was.
TEST_F(EngineEncoder, ResultOverTheSourceReplacesItOnlyOnSuccess) {
  TBatchProcOptions sameName;
  sameName.PrefixType = npNone;
  AddCopy(qnbtest::ToneWav(2.0), "song.wav");
  TComprParams mp3;
  mp3.FileFormat = ffMP3;
  mp3.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(0, mp3));  // song.mp3, the source of what follows
  const std::string source = (dir / "qnb_song.mp3").string();
  ASSERT_EQ(Job(0).ResultFile, source);
  engine->AddFile(source);
  const std::string before = ReadAll(source);

  TRunOptions replace;
  replace.ReplaceSource = true;  // as after the user agreed to it
  TComprParams broken = mp3;
  broken.AudioSampling = 12345;  // the MP3 encoder refuses to open with it
  ASSERT_TRUE(RunAndWait(1, broken, sameName, replace));
  TFileItem job = Job(1);
  EXPECT_EQ(job.State, jsError);
  EXPECT_FALSE(job.Comment.empty());
  EXPECT_TRUE(job.ResultFile.empty());
  EXPECT_EQ(ReadAll(source), before);
  EXPECT_EQ(HiddenFiles(), 0);

  TComprParams mono = mp3;
  mono.AudioChannels = chMono;
  ASSERT_TRUE(RunAndWait(1, mono, sameName, replace));
  job = Job(1);
  EXPECT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_EQ(job.ResultFile, source);
  const qnbtest::ResultLook look = qnbtest::LookAt(source);
  EXPECT_EQ(look.channels, 1);
  EXPECT_NEAR(double(look.durationMs), 2000.0, 100.0);
  EXPECT_NE(ReadAll(source), before);
  EXPECT_EQ(HiddenFiles(), 0);
}

TEST_F(EngineEncoder, UnwritableResultFolderFailsTheJobWithTheReason) {
  AddCopy(qnbtest::ToneWav(0.5), "song.wav");
  std::ofstream(dir / "plain.txt") << "not a folder";
  TBatchProcOptions naming;
  naming.DestFolder = (dir / "plain.txt").string() + "/";
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(0, p, naming));
  const TFileItem job = Job(0);
  EXPECT_EQ(job.State, jsError);
  EXPECT_NE(job.Comment.find("Cannot create the result file in"), std::string::npos) << job.Comment;
  EXPECT_NE(job.Comment.find("Not a directory"), std::string::npos) << job.Comment;
  EXPECT_EQ(View().RunState, jsError);
}

// The source's folder name holds "filters": a source gone before its job
// starts is reported as missing, not as a refused combination of options.
TEST_F(EngineEncoder, SourceGoneBeforeItsJobStartsIsReportedAsMissing) {
  fs::create_directory(dir / "filters");
  const std::string src = AddCopy(qnbtest::ToneWav(0.5), "filters/song.wav");
  ASSERT_EQ(Job(0).State, jsOpen) << Job(0).Comment;
  fs::remove(src);
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  EXPECT_EQ(job.State, jsError);
  EXPECT_NE(job.Comment.find("No such file or directory"), std::string::npos) << job.Comment;
}

// A long first job is paused, then the run is stopped: both jobs are open
// again, nothing of the run stays on disk, and the run reports it was stopped.
TEST_F(EngineEncoder, PausedThenStoppedAllJobsRunLosesNothing) {
  const std::string first = AddCopy(qnbtest::ToneWav(300.0, 8000, 1), "long.wav");
  const std::string second = AddCopy(qnbtest::ToneWav(0.5), "short.wav");
  TComprParams p;
  p.FileFormat = ffMP3;
  p.AudioBitrate = 128;
  p.AudioSampling = 44100;
  p.AudioChannels = chStereo;
  Request(-1, p);
  ASSERT_TRUE(WaitUntil([](const TEngineSnapshot& s) {
    return s.Jobs[0].State == jsCompressing || (!s.Running && !s.StartPending);
  }));
  ASSERT_EQ(Job(0).State, jsCompressing) << Job(0).Comment;
  engine->SetPaused(true);
  {
    EXPECT_TRUE(View().Paused);
    EXPECT_EQ(Job(1).State, jsQueued);
  }
  // Only the running job has reserved its hidden result file; the queued
  // one reserves its own when it starts.
  EXPECT_EQ(HiddenFiles(), 1);
  ASSERT_TRUE(engine->RequestStop());
  ASSERT_TRUE(WaitUntil([](const TEngineSnapshot& s) { return !s.Running; }));
  EXPECT_EQ(View().RunState, jsAllStopped);
  EXPECT_FALSE(View().Paused);
  for (const TFileItem& job : View().Jobs) {
    EXPECT_EQ(job.State, jsOpen) << job.SourceFile;
    EXPECT_TRUE(job.ResultFile.empty());
    EXPECT_EQ(job.ResultSize, 0);
  }
  EXPECT_FALSE(fs::exists(dir / "qnb_long.mp3"));
  EXPECT_FALSE(fs::exists(dir / "qnb_short.mp3"));
  EXPECT_EQ(HiddenFiles(), 0);
  EXPECT_EQ(fs::file_size(first), fs::file_size(qnbtest::ToneWav(300.0, 8000, 1)));
}

namespace {

// The real port, noting the threads its two events arrive on.
class ThreadNotingPort : public TFFEncoderPort {
 public:
  explicit ThreadNotingPort(std::atomic<int>& offMain) : offMain_(offMain) {}
  void SetOnProgress(TProgressHandler handler) override {
    TFFEncoderPort::SetOnProgress(Noting(std::move(handler)));
  }
  void SetOnTerminate(TTerminateHandler handler) override {
    TFFEncoderPort::SetOnTerminate(Noting(std::move(handler)));
  }

 private:
  template <typename H>
  H Noting(H handler) {
    if (!handler) return handler;
    return [this, handler](const auto& info) {
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMain_;
      handler(info);
    };
  }
  std::atomic<int>& offMain_;
};

}  // namespace

// With an application object the events still reach the engine on the
// conversion threads: a run goes on while the main thread is busy and
// serves no events, as during a long computation of the window.
TEST(EngineEncoderMainThread, ARunEndsWhileTheApplicationThreadServesNoEvents) {
  int argc = 1;
  char name[] = "qnb_tests_engine";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  qnbtest::TempDir dir;
  std::atomic<int> offMain{0};
  auto engine = std::make_unique<TComprEngine>((dir / "program").string() + "/",
                                               std::make_unique<ThreadNotingPort>(offMain));
  const fs::path src = dir / "song.wav";
  fs::copy_file(qnbtest::ToneWav(1.0), src);
  engine->AddFile(src.string());
  engine->SetCodecMap(DefaultCodecMapLines());
  TComprParams p;
  p.FileFormat = ffAAC;
  p.AudioBitrate = 96;
  engine->ApplySettings(p);
  bool endedInTime = false;
  {
    qnbtest::ChangeWatch watch(*engine);
    ASSERT_TRUE(engine->RequestStart(-1, {}, {}));
    endedInTime =
        watch.Until([](const TEngineSnapshot& s) { return !s.Running && !s.StartPending; });
  }
  EXPECT_TRUE(endedInTime) << "the conversion waited for the application thread";
  // Serve what may still wait for it before the engine goes.
  while (!endedInTime && engine->Snapshot(false).Running) QCoreApplication::processEvents();
  const TEngineSnapshot s = engine->Snapshot();
  EXPECT_EQ(s.Jobs[0].State, jsDone) << s.Jobs[0].Comment;
  EXPECT_EQ(s.RunState, jsDone);
  EXPECT_GT(offMain, 0);
  engine.reset();
}

// The port answers the recipe's questions from the loaded libraries; before
// they are loaded it leaves every choice to the run.
TEST(EncoderPortQuery, AnswersFromTheLoadedLibraries) {
  TFFEncoderPort port;
  ASSERT_TRUE(port.LoadLibraries(std::string()));
  EXPECT_TRUE(port.EncoderExists("libmp3lame"));
  EXPECT_TRUE(port.EncoderExists("aac"));
  EXPECT_FALSE(port.EncoderExists("qnb_no_such_encoder"));
  EXPECT_TRUE(port.EncoderAccepts("libmp3lame", 44100, 2, 128000));
  EXPECT_TRUE(port.EncoderAccepts("wmav2", 44100, 2, 128000));
  EXPECT_FALSE(port.EncoderAccepts("wmav2", 96000, 2, 128000));  // at most 48 kHz
  EXPECT_TRUE(port.EncoderAccepts("qnb_no_such_encoder", 44100, 2, 128000));
  // The recipe of a real engine asks the same port.
  TFileItem job;
  job.SourceFile = "/m/song.wav";
  job.FormatName = "WAV";
  job.SampleRate = 96000;
  job.Channels = 2;
  TComprParams p;
  p.FileFormat = ffWMA;
  p.AudioBitrate = 128;
  EXPECT_NE(BuildRecipe(p, job, "/o.wma", TCodecMap(), port).Output.Options.find(" -ar 48000 "),
            std::string::npos);
}
