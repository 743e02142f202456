// Whole-file conversions through the transcoding core, checked with an
// independent read of the result and, where Debian has one, its own decoder.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "MediaFixtures.h"

using namespace qnbtest;

namespace {

const char* const Comment = "-metadata comment=\"Quenbrel - test\"";

struct Recipe {
  const char* name;
  const char* ext;
  const char* options;   // after the comment item
  const char* codec;     // expected codec of the result
  int kbps;              // payload bit rate asked (0: not checked)
  double kbpsTolerance;  // relative
  int channels, rate;    // 0: same as the source
  int frameSamples;      // encoder frame
  int padding;           // samples a decoder may add (priming and end padding)
  bool carriesComment;
  const char* independentDecoder;  // command with %s for the file, or null
};

const Recipe Recipes[] = {
    {"mp3", ".mp3", "-f mp3 -c:a libmp3lame -b:a 128000 -ac 2 -ar 44100 -vn", "mp3", 128, 0.10, 2,
     44100, 1152, 1105 + 1152, true, "lame --quiet --decode %s %s.wav"},
    {"ogg", ".ogg", "-f ogg -c:a libvorbis -b:a 96000 -vn", "vorbis", 0, 0, 0, 0, 2048, 0, true,
     "oggdec --quiet -o %s.wav %s"},
    {"aac", ".aac", "-f adts -c:a aac -astrict experimental -b:a 96000 -ac 1 -vn", "aac", 96, 0.15,
     1, 0, 1024, 2048, false, "faad -q -o %s.wav %s"},
    {"wma", ".wma", "-f asf -c:a wmav2 -b:a 64000 -vn", "wmav2", 64, 0.10, 0, 0, 2048, 2048, true,
     nullptr},
    {"amr", ".amr", "-f amr -c:a libopencore_amrnb -b:a 12200 -ac 1 -ar 8000 -vn", "amr_nb", 12,
     0.10, 1, 8000, 160, 160, false, "sox %s %s.wav"},
};

struct Source {
  const char* name;
  std::filesystem::path (*make)();
  double seconds;
};

AudioShape ThreeSeconds() {
  AudioShape s;
  s.seconds = 3.0;
  return s;
}

const Source Sources[] = {
    {"wav",
     [] {
       ToneShape w;
       w.seconds = 3.0;
       return WavFile(w);
     },
     3.0},
    {"mp3", [] { return Mp3File(ThreeSeconds()); }, 3.0},
    {"ogg", [] { return OggFile(ThreeSeconds()); }, 3.0},
    {"flac", [] { return FlacFile(ThreeSeconds()); }, 3.0},
    {"video", [] { return VideoFile(VideoContainer::Mp4, true, 3.0); }, 3.0},
};

std::string OutputOptions(const char* options) {
  return std::string("-sn ") + Comment + " " + options;
}

}  // namespace

class RecipeFromSource : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RecipeFromSource, DecodesCompletelyWithTheAskedFormat) {
  const Recipe& recipe = Recipes[std::get<0>(GetParam())];
  const Source& source = Sources[std::get<1>(GetParam())];
  if (!HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  TempDir dir;
  const auto in = source.make();
  const auto out = dir / (std::string("out") + recipe.ext);
  const MediaInfo src = Inspect(in);
  ASSERT_TRUE(src.opened);

  const ConvertResult r = Convert(in, "", out, OutputOptions(recipe.options));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);

  const MediaInfo res = Inspect(out);
  ASSERT_TRUE(res.opened);
  EXPECT_EQ(res.codec, recipe.codec);
  EXPECT_EQ(res.audioStreams, 1);
  EXPECT_EQ(res.videoStreams, 0);
  EXPECT_EQ(res.subtitleStreams, 0);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_EQ(res.channels, recipe.channels ? recipe.channels : src.channels);
  EXPECT_EQ(res.sampleRate, recipe.rate ? recipe.rate : src.sampleRate);
  const double tolerance = double(recipe.frameSamples + recipe.padding) / res.sampleRate;
  EXPECT_NEAR(res.Seconds(), src.Seconds(), tolerance);
  if (recipe.kbps) {
    EXPECT_NEAR(res.PayloadKbps(), recipe.kbps, recipe.kbps * recipe.kbpsTolerance);
  }
  if (recipe.carriesComment) {
    EXPECT_EQ(res.comment, "Quenbrel - test");
  }
  if (recipe.independentDecoder &&
      HaveProgram(std::string(recipe.independentDecoder)
                      .substr(0, std::string(recipe.independentDecoder).find(' ')))) {
    // Both placeholders are the result file (as input, and with ".wav" as output).
    char cmd[1024];
    const std::string f = out.string();
    snprintf(cmd, sizeof cmd, recipe.independentDecoder, f.c_str(), f.c_str());
    EXPECT_EQ(RunCommand(cmd), 0) << cmd;
    const MediaInfo dec = Inspect(f + ".wav");
    EXPECT_TRUE(dec.opened);
    EXPECT_NEAR(dec.Seconds(), src.Seconds(), tolerance + 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Core, RecipeFromSource,
                         ::testing::Combine(::testing::Range(0, int(std::size(Recipes))),
                                            ::testing::Range(0, int(std::size(Sources)))),
                         [](const auto& info) {
                           return std::string(Recipes[std::get<0>(info.param)].name) + "_from_" +
                                  Sources[std::get<1>(info.param)].name;
                         });
