// Conversions whose audio comes out of a complex filter graph (filter_complex)
// or of a stream's own simple graph (-af).
#include <gtest/gtest.h>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "MediaFixtures.h"

using namespace qnbtest;

namespace {

struct GraphCase {
  const char* name;
  const char* graph;  // output options naming the graph and its maps
  const char* format;
  const char* ext;
  int audioStreams;
  int rate;     // expected output rate
  double peak;  // expected peak; the source tone peaks at 0.5
  double peakTolerance;
};

// A two-second 44.1 kHz stereo tone.
std::filesystem::path Source() {
  ToneShape w;
  w.seconds = 2.0;
  return WavFile(w);
}

}  // namespace

class CoreComplexGraph : public ::testing::TestWithParam<GraphCase> {};

TEST_P(CoreComplexGraph, ConvertsThroughTheGraph) {
  const GraphCase& c = GetParam();
  TempDir dir;
  const auto out = dir / (std::string("out") + c.ext);
  const ConvertResult r =
      Convert(Source(), "", out, std::string("-sn -vn ") + c.graph + " " + c.format);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  ASSERT_TRUE(res.opened);
  EXPECT_EQ(res.audioStreams, c.audioStreams);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_EQ(res.sampleRate, c.rate);
  EXPECT_NEAR(res.Seconds(), 2.0, (1152 + 2048) / 44100.0);
  EXPECT_NEAR(res.peak, c.peak, c.peakTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreComplexGraph,
    ::testing::Values(GraphCase{"labeled_output_to_wav",
                                "-filter_complex [0:a]volume=0.5[out] -map [out]",
                                "-f wav -c:a pcm_s16le", ".wav", 1, 44100, 0.25, 0.001},
                      GraphCase{"unlabeled_output_to_mp3", "-filter_complex volume=0.5",
                                "-f mp3 -c:a libmp3lame -b:a 128000", ".mp3", 1, 44100, 0.25, 0.03},
                      GraphCase{"chain_with_rate_change",
                                "-filter_complex [0:a]volume=2,aresample=22050[x] -map [x]",
                                "-f ogg -c:a libvorbis -b:a 64000", ".ogg", 1, 22050, 1.0, 0.1},
                      GraphCase{"two_outputs",
                                "-filter_complex [0:a]asplit[a][b] -map [a] -map [b]",
                                "-f ogg -c:a libvorbis -b:a 64000", ".ogg", 2, 44100, 0.5, 0.06}),
    [](const auto& info) { return std::string(info.param.name); });

// An audio graph starts with one thread, and is made again with the default
// when a filter can share its work across threads (lowpass, per channel).
class CoreSimpleGraph : public ::testing::TestWithParam<const char*> {};

TEST_P(CoreSimpleGraph, ConvertsThroughTheGraph) {
  TempDir dir;
  const auto out = dir / "out.wav";
  const ConvertResult r = Convert(
      Source(), "", out, std::string("-sn -vn -af ") + GetParam() + " -f wav -c:a pcm_s16le");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  ASSERT_TRUE(res.opened);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_NEAR(res.Seconds(), 2.0, 0.001);
  EXPECT_NEAR(res.peak, 0.25, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreSimpleGraph,
                         ::testing::Values("volume=0.5", "lowpass=f=20000,volume=0.5",
                                           "volume=0.5,lowpass=f=20000"));

TEST(CoreComplexGraph, InputLabelOfAMissingFileIsRefused) {
  TempDir dir;
  const ConvertResult r = Convert(Source(), "", dir / "out.mp3",
                                  "-filter_complex [1:a]volume=0.5[out] -map [out] -f mp3");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mp3"));
}
