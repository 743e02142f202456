// The profiles that ship with the program, each run by the engine through the
// real encoder over one stereo tone: every one gives a result of its format,
// with the channels and sampling rate it asks for, looked at by mediainfo.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "engine/OutputFormats.h"
#include "engine/ProfileFile.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ShippedProfiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QNB_SOURCE_DIR) / "app" / "Profiles"))
    if (entry.path().extension() == ".acp") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What the result should hold: the profile's shape, or the source's where
// the profile keeps it (0), or the format's own fixed shape (AMR).
int ExpectedChannels(const TComprParams& p, int source) {
  const TOutputFormat* row = FindOutputFormat(p.FileFormat);
  if (row && row->Fixed.Channels) return row->Fixed.Channels;
  return p.AudioChannels == chMono ? 1 : p.AudioChannels == chStereo ? 2 : source;
}

int ExpectedRate(const TComprParams& p, int source) {
  const TOutputFormat* row = FindOutputFormat(p.FileFormat);
  if (row && row->Fixed.SampleRate) return row->Fixed.SampleRate;
  const int rate = p.AudioSampling > 0 ? p.AudioSampling : source;
  // Opus takes 48, 24, 16, 12 or 8 kHz: the nearest at or above.
  if (p.FileFormat == ffOpus) return rate > 24000 ? 48000 : rate > 16000 ? 24000 : rate;
  return rate;
}

}  // namespace

TEST_F(EngineEncoder, EveryShippedProfileMakesAResultOfItsShape) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"mediainfo"}))
    GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const std::vector<fs::path> profiles = ShippedProfiles();
  ASSERT_GE(profiles.size(), 6u);
  const int sourceRate = 44100, sourceChannels = 2;
  const fs::path tone = qnbtest::ToneWav(1.0, sourceRate, sourceChannels);
  for (const fs::path& profile : profiles) {
    SCOPED_TRACE(profile.filename().string());
    const TProfileRead read = ReadProfile(profile.string());
    ASSERT_TRUE(read.Ok) << read.Error;
    TBatchProcOptions naming;
    naming.DestFolder = (dir / "out" / profile.stem()).string();
    fs::create_directories(naming.DestFolder);
    const int index = View().JobCount;
    AddCopy(tone, "tone" + std::to_string(index) + ".wav");
    ASSERT_TRUE(RunAndWait(index, read.Params, naming));
    const TFileItem job = Job(index);
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    const TOutputFormat* row = FindOutputFormat(read.Params.FileFormat);
    ASSERT_NE(row, nullptr);
    const std::string extension = *row->Extension ? row->Extension : ".wav";
    EXPECT_EQ(fs::path(job.ResultFile).extension(), extension);
    EXPECT_GT(fs::file_size(job.ResultFile), 0u);
    EXPECT_EQ(qnbtest::MediainfoText(job.ResultFile, "Audio;%Channel(s)% ch, %SamplingRate% Hz"),
              std::to_string(ExpectedChannels(read.Params, sourceChannels)) + " ch, " +
                  std::to_string(ExpectedRate(read.Params, sourceRate)) + " Hz");
  }
}
