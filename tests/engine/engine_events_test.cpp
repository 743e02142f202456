#include "EngineFixture.h"

using namespace qnb;
using qnbtest::EngineTest;

TEST_F(EngineTest, SingleJobProgressPercentagesAndResultSize) {
  const int a = AddProbed("a.wav", 100);
  Run(a, Mp3());
  struct Step {
    std::int64_t currentUs, totalUs, size;
    int percent;
    std::int64_t resultSize;
  } steps[] = {
      {0, 100'000'000, 0, 0, 0},
      {6'000'000, 100'000'000, 60'000, 6, 0},          // not above 6 %: no forecast yet
      {7'000'000, 100'000'000, 70'000, 7, 1'000'000},  // extrapolated to the whole
      {50'000'000, 100'000'000, 400'000, 50, 800'000},
      {10'000'000, 0, 5'000, 0, 0},             // unknown total: 0 %, no fault
      {150'000'000, 100'000'000, 5'000, 0, 0},  // above 100 %: 0 %
      {-1'000'000, 100'000'000, 5'000, 0, 0},
  };
  for (const auto& s : steps) {
    fake->Progress(0, s.currentUs, s.totalUs, s.size);
    EXPECT_EQ(View().Progress.FilePercent, s.percent) << s.currentUs << "/" << s.totalUs;
    EXPECT_EQ(View().Progress.OverallPercent, s.percent) << s.currentUs << "/" << s.totalUs;
    EXPECT_EQ(Job(a).ResultSize, s.resultSize) << s.currentUs << "/" << s.totalUs;
    EXPECT_TRUE(engine->TakeNotifications().StateChanged);
  }
  Succeed(0, "12345");
  EXPECT_EQ(Job(a).ResultSize, 5);  // the real size replaces the forecast
}

TEST_F(EngineTest, AllJobsRunOfVeryShortJobsReportsZeroPercent) {
  AddProbed("a.wav", 0);
  AddProbed("b.wav", 0);
  Run(-1, Mp3());
  fake->Progress(0, 200'000, 400'000);
  EXPECT_EQ(View().Progress.RunSeconds, 0);
  EXPECT_EQ(View().Progress.FilePercent, 50);
  EXPECT_EQ(View().Progress.OverallPercent, 0);
}

TEST_F(EngineTest, ElapsedEstimatedAndRemainingTimesLeaveOutPauses) {
  const int a = AddProbed("a.wav", 200);
  tick = 5'000'000;
  Run(a, Mp3());
  tick += 5'000;
  engine->SetPaused(true);
  EXPECT_TRUE(fake->IsPaused());
  tick += 10'000;
  engine->SetPaused(true);  // a second pause does not restart the pause clock
  engine->SetPaused(false);
  EXPECT_FALSE(fake->IsPaused());
  tick += 25'000;  // 40 s since the start, 10 s of them paused
  fake->Progress(0, 50'000'000, 200'000'000);
  EXPECT_EQ(View().Progress.ElapsedSec, 30);
  EXPECT_EQ(View().Progress.OverallPercent, 25);
  EXPECT_EQ(View().Progress.EstimatedSec, 120);
  EXPECT_EQ(View().Progress.RemainingSec, 90);
  tick += 400;  // same elapsed second: the estimate stays
  fake->Progress(0, 100'000'000, 200'000'000);
  EXPECT_EQ(View().Progress.OverallPercent, 50);
  EXPECT_EQ(View().Progress.EstimatedSec, 120);
  tick += 1'000;
  fake->Progress(0, 100'000'000, 200'000'000);
  EXPECT_EQ(View().Progress.ElapsedSec, 31);
  EXPECT_EQ(View().Progress.EstimatedSec, 62);
  EXPECT_EQ(View().Progress.RemainingSec, 31);
}

// A failed filter is shown as a combination of options that do not go
// together; every other failure by its own text, whatever words it holds.
TEST_F(EngineTest, ErrorTextsBecomeJobComments) {
  using qnb::TFailureKind;
  const std::string fixed =
      "Invalid combination of video format, codecs, and/or video editing options";
  const std::string missing = "/music/filters/a.wav: No such file or directory";
  const std::string unchecked = "Result check failed: the filter chain wrote no audio";
  const std::string measure = "Loudness measurement: the filter graph refused the input";
  const struct {
    TFailureKind kind;
    std::string error;
    std::string comment;
  } cases[] = {
      {TFailureKind::FilterFailed, "Error while filtering", fixed},
      {TFailureKind::FilterFailed, "Error configuring filter.", fixed},
      {TFailureKind::OptionRefused, "Could not open encoder", "Could not open encoder"},
      {TFailureKind::OpenFailed, missing, missing},
      {TFailureKind::ResultCheckFailed, unchecked, unchecked},
      {TFailureKind::Other, measure, measure},
  };
  const int a = AddProbed("a.wav");
  for (const auto& [kind, error, comment] : cases) {
    Run(a, Mp3());
    fake->WriteOutput(0, "partial");
    fake->Fail(0, kind, error);
    fake->Final();
    EXPECT_EQ(Job(a).State, jsError) << error;
    EXPECT_EQ(Job(a).Comment, comment);
    EXPECT_EQ(Job(a).ResultSize, 0);
    EXPECT_TRUE(Job(a).ResultFile.empty());
    EXPECT_EQ(View().RunState, jsError);
  }
}

TEST_F(EngineTest, EventsForUnknownTasksAreIgnored) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  Run(-1, Mp3());
  fake->Progress(7, 1, 2);
  fake->Finish(1, true);  // known task, for comparison
  qnb::TTerminateInfo stray;
  stray.TaskIndex = 9;
  fake->Raise(stray);
  EXPECT_TRUE(View().Running);
  EXPECT_EQ(View().Progress.DoneSeconds, 60);
}

TEST_F(EngineTest, EstimateResultSize) {
  const int a = AddProbed("a.wav", 60);
  int job = a;
  auto estimate = [&](std::uint8_t format, int kbps, std::uint8_t channels = chOriginal,
                      int trimB = 0, int trimE = 0) {
    TComprParams p;
    p.FileFormat = format;
    p.AudioBitrate = kbps;
    p.AudioChannels = channels;
    p.TrimB = trimB;
    p.TrimE = trimE;
    engine->ApplySettings(p);
    return engine->EstimateResultSize(job);
  };
  // The bit rate the encoder is asked for: the chosen one within the
  // format's range, plus what the container adds.
  EXPECT_EQ(estimate(ffMP3, 128), 960'000);
  EXPECT_EQ(estimate(ffWMA, 16), (48 + 10) * 125 * 60);
  EXPECT_EQ(estimate(ffAMR, 128), 13'200 / 8 * 60);
  EXPECT_EQ(estimate(ffMP3, 8), 48 * 125 * 60);
  EXPECT_EQ(estimate(ffMP3, 20), 48 * 125 * 60);
  EXPECT_EQ(estimate(ffMP3, 400), 320 * 125 * 60);
  EXPECT_EQ(estimate(ffOGG, 16, chMono), 32 * 125 * 60);
  EXPECT_EQ(estimate(ffOGG, 16, chStereo), 32 * 125 * 60);
  EXPECT_EQ(estimate(ffAAC, 16), 48 * 125 * 60);
  EXPECT_EQ(estimate(ffOriginal, 0), std::int64_t(1411) * 125 * 60);  // the source's rate
  EXPECT_EQ(estimate(ffMP3, 128, chOriginal, 10'000, 40'000), 480'000);
  EXPECT_EQ(estimate(ffMP3, 128, chOriginal, 10'000, 0), 960'000);  // no end: the whole
  EXPECT_EQ(estimate(ffMP3, 128, chOriginal, 0, 90'000), 960'000);  // end past the source

  // Opus within 6 to 512, M4A as AAC plus the container.
  EXPECT_EQ(estimate(ffOpus, 24), 180'000);
  EXPECT_EQ(estimate(ffOpus, 4), 45'000);
  EXPECT_EQ(estimate(ffM4A, 96), 735'000);
  EXPECT_EQ(estimate(ffM4A, 16), (48 + 2) * 125 * 60);
  // FLAC: 58 % of the PCM size, whatever the bit rate; 16 bits for a source
  // without a known depth.
  const std::int64_t pcm16 = 44100 * 2 * 2 * 60;
  EXPECT_EQ(estimate(ffFLAC, 128), pcm16 * 58 / 100);
  EXPECT_EQ(estimate(ffFLAC, 0), pcm16 * 58 / 100);
  EXPECT_EQ(estimate(ffFLAC, 128, chMono), pcm16 / 2 * 58 / 100);
  EXPECT_EQ(estimate(ffFLAC, 128, chOriginal, 0, 30'000), pcm16 / 2 * 58 / 100);
  qnbtest::FakeProbe::File deep = Described("deep.wav");
  deep.audio.BitsPerSample = 24;
  job = AddDescribed("deep.wav", deep);
  EXPECT_EQ(estimate(ffFLAC, 128), pcm16 * 3 / 2 * 58 / 100);

  // A job in a run is forecast with the settings that run uses.
  Run(a, Mp3(64));
  engine->ApplySettings(Mp3(256));
  EXPECT_EQ(engine->EstimateResultSize(a), 480'000);
  EXPECT_EQ(engine->EstimateResultSize(5), 0);
}
