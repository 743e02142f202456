// Quality mode: each format with a variable-rate scale gets its level in the
// encoder's own terms; the others keep the bit rate as in the bit-rate mode.
#include <gtest/gtest.h>

#include "engine/CodecMap.h"
#include "engine/ConversionRecipe.h"

using namespace qnb;

namespace {

// The comment item expected in every output string.
const std::string C = std::string("-metadata comment=\"") + ResultComment + "\"";

// Channels default to the source's own. kbps stays set so the cases can show it is ignored
// wherever a scale exists.
TComprParams Quality(std::uint8_t format, int quality, std::uint8_t channels = chOriginal,
                     int kbps = 128) {
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = kbps;
  p.AudioQuality = quality;
  p.AudioChannels = channels;
  return p;
}

// Stereo 44.1 kHz 16-bit PCM in WAV unless overridden; no bit depth or stream index is set.
TFileItem Source(const std::string& formatName = "WAV", const std::string& codec = "PCM_S16LE",
                 int channels = 2) {
  TFileItem job;
  job.SourceFile = "/music/song.wav";
  job.FormatName = formatName;
  job.AudioCodecName = codec;
  job.SampleRate = 44100;
  job.Channels = channels;
  return job;
}

TCodecMap DefaultMap() {
  TCodecMap map;
  map.AddLines(DefaultCodecMapLines());
  return map;
}

std::string Items(std::initializer_list<std::string> items) {
  std::string text;
  for (const auto& item : items) text += " " + item;
  return text;
}

}  // namespace

TEST(RecipeQuality, EachFormatGetsItsOwnScale) {
  // MP3 maps level L to LAME's -q:a 9 - 0.9 × L, so 10 gives 0, 7 gives 2.7, 4 gives 5.4 and 3
  // gives 6.3. Opus level 5 is 96000 for two channels and half that for one.
  const struct {
    const char* what;
    TComprParams params;
    TFileItem source;
    std::string output;
  } cases[] = {
      {"MP3 best is LAME V0", Quality(ffMP3, 10, chStereo), Source(),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-q:a 0", "-ac 2", "-vn"})},
      {"MP3 smallest is V9", Quality(ffMP3, 0), Source(),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-q:a 9", "-vn"})},
      {"MP3 in even steps", Quality(ffMP3, 7), Source(),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-q:a 2.7", "-vn"})},
      {"OGG: Vorbis quality", Quality(ffOGG, 5), Source(),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-q:a 5", "-vn"})},
      {"AAC mono", Quality(ffAAC, 5, chMono), Source(),
       Items(
           {"-sn", C, "-f adts", "-c:a aac", "-astrict experimental", "-q:a 0.6", "-ac 1", "-vn"})},
      {"M4A", Quality(ffM4A, 8), Source(),
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-q:a 1.2", "-vn"})},
      // Opus is variable-rate anyway: the level picks the target, per two channels.
      {"Opus stereo", Quality(ffOpus, 5), Source(),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 96000", "-vn"})},
      {"Opus mono", Quality(ffOpus, 5, chMono), Source(),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 48000", "-ac 1", "-vn"})},
      {"Original MP3 source takes the MP3 scale", Quality(ffOriginal, 3), Source("MP3", "MP3FLOAT"),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-q:a 6.3", "-vn"})},
      // A level is no stream copy, whatever the bit rate says.
      {"bit rate 0", Quality(ffMP3, 4, chOriginal, 0), Source(),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-q:a 5.4", "-vn"})},
      // Formats without a scale keep the bit-rate mode's strings.
      {"WMA keeps the bit rate", Quality(ffWMA, 5), Source(),
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 128000", "-vn"})},
      {"AMR keeps its one shape", Quality(ffAMR, 5), Source(),
       Items({"-sn", C, "-f amr", "-c:a libopencore_amrnb", "-b:a 12200", "-ac 1", "-ar 8000",
              "-vn"})},
      {"FLAC is lossless", Quality(ffFLAC, 5), Source(),
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", "-vn"})},
      {"Original WMA source at bit rate 0 is copied", Quality(ffOriginal, 5, chOriginal, 0),
       Source("WMA", "WMAV2"), Items({"-sn", C, "-f asf", "-c:a copy", "-vn"})},
  };
  const TCodecMap map = DefaultMap();
  // Reports no named AAC encoder, so the AAC and M4A cases use the plain aac encoder with the
  // experimental flag.
  const auto noNamedAac = [](const std::string&) { return false; };
  for (const auto& c : cases) {
    const TConversionRecipe recipe =
        BuildRecipe(c.params, c.source, "/out/result.x", map, noNamedAac);
    EXPECT_EQ(recipe.Output.Options, c.output) << c.what;
  }
}

// The size estimate: a level's typical average, in proportion to the
// channels; Opus its target, fitted as the bit-rate mode's.
TEST(RecipeQuality, EstimateUsesTheLevelsTypicalRate) {
  const TCodecMap map = DefaultMap();
  const TOutputFormat& mp3 = *FindOutputFormat(ffMP3);
  // Estimates scale the level's typical rate by channels over two, so mono halves it. Six-channel
  // Opus at level 9 gives 576000, which is 192000 per two channels times three. WMA has no scale
  // and keeps its 64 kbit/s.
  EXPECT_EQ(RecipeBitRate(Quality(ffMP3, 10), Source(), map), mp3.Quality.TypicalKbps[10] * 1000);
  EXPECT_EQ(RecipeBitRate(Quality(ffMP3, 2, chMono), Source(), map),
            mp3.Quality.TypicalKbps[2] * 1000 / 2);
  EXPECT_EQ(RecipeBitRate(Quality(ffOpus, 9), Source("WAV", "PCM_S16LE", 6), map), 576000);
  EXPECT_EQ(RecipeBitRate(Quality(ffWMA, 9, chOriginal, 64), Source(), map), 64000);
  // Higher levels, larger files, in every scale.
  for (const TOutputFormat& row : OutputFormats()) {
    // Every scale must grow strictly from one level to the next, so a higher level never gives a
    // smaller estimate.
    for (std::size_t level = 1; level < row.Quality.TypicalKbps.size(); ++level)
      EXPECT_GT(row.Quality.TypicalKbps[level], row.Quality.TypicalKbps[level - 1])
          << row.DisplayName << " level " << level;
  }
}
