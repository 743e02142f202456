// Sources below the lowest rate an encoder takes convert at the nearest
// rate it takes instead of failing: OGG (Vorbis) at 6 and 4 kHz, mono and
// stereo, low and high bit rates; the result's rate read by mediainfo.
#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::EngineEncoder;

namespace {

struct LowRate {
  int sampleRate;  // of the source, Hz
  int channels;
  int kbps;
};

class OggFromLowRate : public EngineEncoder, public ::testing::WithParamInterface<LowRate> {};

}  // namespace

TEST_P(OggFromLowRate, ConvertsAtTheNearestRateTheEncoderTakes) {
  if (!qnbtest::HavePrograms({"mediainfo", "oggdec"}))
    GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const LowRate c = GetParam();
  AddCopy(qnbtest::WavFile({c.sampleRate, c.channels, 16, 0.5}), "low.wav");
  TComprParams p;
  p.FileFormat = ffOGG;
  p.AudioBitrate = c.kbps;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  ASSERT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_EQ(qnbtest::MediainfoText(job.ResultFile, "Audio;%SamplingRate%|%Channel(s)%"),
            "8000|" + std::to_string(c.channels));
  EXPECT_EQ(qnbtest::RunCommand("oggdec --quiet -o /dev/null '" + job.ResultFile + "'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OggFromLowRate,
                         ::testing::Values(LowRate{6000, 1, 32}, LowRate{6000, 2, 32},
                                           LowRate{6000, 1, 128}, LowRate{6000, 2, 256},
                                           LowRate{4000, 1, 48}, LowRate{4000, 2, 96}),
                         [](const auto& info) {
                           const LowRate& c = info.param;
                           return std::to_string(c.sampleRate) + "Hz_" +
                                  std::to_string(c.channels) + "ch_" + std::to_string(c.kbps) +
                                  "kbps";
                         });
