// The loudness measurement of a run with the real encoder component: its
// figures agree with an independent meter, it counts in the progress before
// the conversion, and a stop during it leaves the job open and nothing behind.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"

namespace {

using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

qnb::TComprParams Normalise() {
  qnb::TComprParams p;
  p.FileFormat = qnb::ffFLAC;
  p.Loudness = qnb::lmTarget;
  return p;
}

class EngineLoudness : public EngineEncoder {};

TEST_F(EngineLoudness, MeasuresAsAnIndependentMeterDoes) {
  ASSERT_TRUE(qnbtest::HavePrograms({"loudgain", "sox"})) << "setup.sh installs loudgain and sox";
  const fs::path wav = dir / "tone.wav";
  ASSERT_EQ(qnbtest::RunCommand("sox -R -n -r 44100 -c 2 " + wav.string() +
                                " synth 6 pluck C3 pinknoise vol 0.3"),
            0);
  const std::string text = qnbtest::CommandOutput("loudgain -O -q " + wav.string());
  // Second line: file, loudness "-x LUFS", range, true peak (linear), true peak "dBTP".
  std::vector<std::string> cells;
  std::stringstream row(text.substr(text.find('\n') + 1));
  for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
  ASSERT_GE(cells.size(), 5u) << text;
  const qnb::TLoudnessFigures f = engine->Encoder().MeasureLoudness(wav.string(), {}, nullptr, {});
  ASSERT_EQ(f.Error, "");
  EXPECT_NEAR(f.IntegratedLufs, std::atof(cells[1].c_str()), 0.2);
  EXPECT_NEAR(f.PeakDb, std::atof(cells[4].c_str()), 0.3);
  EXPECT_NEAR(double(f.MeasuredUs) / 1e6, 6.0, 0.01);
  qnb::TLoudnessRequest cut;
  cut.StartUs = 1000000;
  cut.DurationUs = 2000000;
  cut.Channels = 1;
  const qnb::TLoudnessFigures part =
      engine->Encoder().MeasureLoudness(wav.string(), cut, nullptr, {});
  EXPECT_EQ(part.Error, "");
  EXPECT_NEAR(double(part.MeasuredUs) / 1e6, 2.0, 0.01);
}

// Ten minutes take the meter long enough to be seen at work and stopped.
TEST_F(EngineLoudness, MeasuringCountsInTheProgressAndStopsWithTheRun) {
  qnbtest::WriteWav(dir / "long.wav", {8000, 1, 16, 600.0, 440.0});
  AddCopy(dir / "long.wav", "talk.wav");
  Request(0, Normalise());
  int measuringPercent = -1;
  ASSERT_TRUE(WaitUntil([&](const qnb::TEngineSnapshot& e) {
    const qnb::TFileItem& job = e.Jobs[0];
    if (e.Progress.FilePercent > 0 && !job.Loudness.Measured && job.State == qnb::jsCompressing)
      measuringPercent = e.Progress.FilePercent;
    return measuringPercent > 0 || (!e.Running && !e.StartPending);
  }));
  ASSERT_GT(measuringPercent, 0) << "the run ended before its measurement was seen: "
                                 << Job(0).Comment;
  EXPECT_LE(measuringPercent, 24) << "the measurement is the first 0.3 / 1.3 of the job";
  EXPECT_TRUE(engine->RequestStop());
  ASSERT_TRUE(WaitUntil([](const qnb::TEngineSnapshot& e) { return !e.Running; }));
  const qnb::TFileItem job = Job(0);
  EXPECT_EQ(job.State, qnb::jsOpen) << job.Comment;
  EXPECT_EQ(job.Comment, "");
  EXPECT_EQ(job.ResultFile, "");
  EXPECT_EQ(HiddenFiles(), 0);
}

// Album mode's album: in the window the files compressed together, wherever
// they lie; on the command line the files of one folder.
TEST_F(EngineLoudness, AlbumIsTheRunOrTheFolder) {
  ASSERT_TRUE(qnbtest::HavePrograms({"sox"})) << "setup.sh installs sox";
  std::vector<std::string> sources;
  for (const auto& [folder, volume] : {std::pair{"a", "0.05"}, std::pair{"b", "0.5"}}) {
    fs::create_directories(dir / folder);
    sources.push_back((dir / folder / "noise.wav").string());
    ASSERT_EQ(qnbtest::RunCommand("sox -R -n -r 44100 -c 1 " + sources.back() +
                                  " synth 3 pinknoise vol " + volume),
              0);
  }
  qnb::TComprParams params = Normalise();
  params.LoudnessAlbum = true;
  for (const bool wholeRun : {true, false}) {
    SCOPED_TRACE(wholeRun ? "the run" : "a folder");
    engine->RemoveAllJobs();
    for (const std::string& source : sources) engine->AddFile(source);
    engine->SelectJob(0);  // as the window does with the files it adds
    qnb::TRunOptions options;
    options.AlbumIsTheRun = wholeRun;
    ASSERT_TRUE(RunAndWait(-1, params, {}, options));
    const qnb::TFileItem quiet = Job(0), loud = Job(1);
    ASSERT_EQ(quiet.State, qnb::jsDone) << quiet.Comment;
    ASSERT_EQ(loud.State, qnb::jsDone) << loud.Comment;
    if (wholeRun)
      EXPECT_DOUBLE_EQ(quiet.Loudness.AlbumLufs, loud.Loudness.AlbumLufs);
    else
      EXPECT_GT(loud.Loudness.AlbumLufs - quiet.Loudness.AlbumLufs, 15.0);
  }
}

}  // namespace
