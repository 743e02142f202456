/*
 * Checks BuildRecipe's option strings for the output formats against hand-written expectations.
 * The input options carry only the cut start. The output options begin with -sn and the comment,
 * then the cut length, container, encoder, bit rate, channels, rate and any sample format or cover
 * items. Sources are TFileItem values filled as probing would fill them, and the codec map is the
 * default table. Two callbacks answer whether a named AAC encoder exists and whether an encoder
 * accepts a rate, channel count and bit rate. Further cases pin FormatSeconds, the codec map, the
 * option splitter and independence from the numeric locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <set>

#include "Fixtures.h"
#include "MediaFixtures.h"
#include "engine/CodecMap.h"
#include "engine/ConversionRecipe.h"
#include "media/options/FFmpegOpt.h"

using namespace qnb;

namespace {

// The comment item expected in every output string.
const std::string C = std::string("-metadata comment=\"") + ResultComment + "\"";

// Sampling 0 and trims of 0 mean no -ar and no cut, as the cases show.
TComprParams Params(std::uint8_t format, int kbps, std::uint8_t channels = chOriginal,
                    int sampling = 0, int trimB = 0, int trimE = 0) {
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = kbps;
  p.AudioChannels = channels;
  p.AudioSampling = sampling;
  p.TrimB = trimB;
  p.TrimE = trimE;
  return p;
}

// No rate, channels or bit depth are set, so the shape is unknown and encoder limits are not
// applied, as the "shape unknown" case shows.
TFileItem Source(const std::string& formatName = "WAV", const std::string& codec = "PCM_S16LE") {
  TFileItem job;
  job.SourceFile = "/music/song.wav";
  job.FormatName = formatName;
  job.AudioCodecName = codec;
  return job;
}

TCodecMap DefaultMap() {
  TCodecMap map;
  map.AddLines(DefaultCodecMapLines());
  return map;
}

// Makes PickAacEncoder fall back to the plain aac encoder.
bool NoNamedAac(const std::string&) { return false; }

// Each item is preceded by a space, so the string starts with a space just like the recipe's own.
std::string Items(std::initializer_list<std::string> items) {
  std::string text;
  for (const auto& item : items) text += " " + item;
  return text;
}

struct RecipeCase {
  const char* what;
  TComprParams params;
  TFileItem source;
  std::string input;
  std::string output;
};

}  // namespace

TEST(Recipe, WorkedExamples) {
  // Worked: OGG at 24 kbit/s is raised to its 32 kbit/s floor. The cut from 1500 to 61500 ms puts
  // -ss 1.50000 on the input and the length, -t 60.00000, on the output. AMR ignores the chosen
  // rate, channels and bit rate and always asks for 12200, mono and 8000 Hz. Original at bit rate
  // 0 copies the stream.
  const RecipeCase cases[] = {
      {"MP3 stereo 44.1 kHz", Params(ffMP3, 128, chStereo, 44100), Source(), "",
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-ac 2", "-ar 44100", "-vn"})},
      {"OGG with a cut and the bit-rate floor", Params(ffOGG, 24, chOriginal, 0, 1500, 61500),
       Source(), " -ss 1.50000",
       Items({"-sn", C, "-t 60.00000", "-f ogg", "-c:a libvorbis", "-b:a 32000", "-vn"})},
      {"AAC mono, no named encoder", Params(ffAAC, 96, chMono), Source(), "",
       Items({"-sn", C, "-f adts", "-c:a aac", "-astrict experimental", "-b:a 96000", "-ac 1",
              "-vn"})},
      {"AMR", Params(ffAMR, 128, chStereo, 44100), Source(), "",
       Items({"-sn", C, "-f amr", "-c:a libopencore_amrnb", "-b:a 12200", "-ac 1", "-ar 8000",
              "-vn"})},
      {"Original copy", Params(ffOriginal, 0), Source("MP3", "MP3FLOAT"), "",
       Items({"-sn", C, "-f mp3", "-c:a copy", "-vn"})},
      {"WMA floor", Params(ffWMA, 32), Source(), "",
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 48000", "-vn"})},
      // Edge cases.
      {"cut with only an end", Params(ffMP3, 128, chOriginal, 0, 0, 30000), Source(), "",
       Items({"-sn", C, "-t 30.00000", "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-vn"})},
      {"cut end not after begin", Params(ffMP3, 128, chOriginal, 0, 5000, 5000), Source(),
       " -ss 5.00000", Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-vn"})},
      {"Original AAC source", Params(ffOriginal, 64), Source("AAC", "AAC"), "",
       Items({"-sn", C, "-f adts", "-c:a aac", "-astrict experimental", "-b:a 64000", "-vn"})},
      {"Original WMA source", Params(ffOriginal, 64), Source("WMA", "WMAV2"), "",
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 64000", "-vn"})},
      {"Original M4A source", Params(ffOriginal, 64), Source("M4A", "AAC"), "",
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-b:a 64000", "-vn"})},
      {"Original mp3float decoder", Params(ffOriginal, 160), Source("MP3", "MP3FLOAT"), "",
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 160000", "-vn"})},
      {"Original, decoder not in the map", Params(ffOriginal, 96), Source("MP4", "ATRAC3"), "",
       Items({"-sn", C, "-f mp4", "-b:a 96000", "-vn"})},
      {"Original vorbis takes the OGG floor", Params(ffOriginal, 40), Source("OGG", "VORBIS"), "",
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 40000", "-vn"})},
      {"Original AMR source takes the AMR rule", Params(ffOriginal, 64), Source("AMR", "AMRNB"), "",
       Items({"-sn", C, "-f amr", "-c:a libopencore_amrnb", "-b:a 12200", "-ac 1", "-ar 8000",
              "-vn"})},
      {"AMR with bit rate 0", Params(ffAMR, 0), Source(), "",
       Items({"-sn", C, "-f amr", "-c:a libopencore_amrnb", "-b:a 12200", "-ac 1", "-ar 8000",
              "-vn"})},
      {"MP3 floor 48", Params(ffMP3, 32), Source(), "",
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 48000", "-vn"})},
      {"AAC floor 48", Params(ffAAC, 8), Source(), "",
       Items({"-sn", C, "-f adts", "-c:a aac", "-astrict experimental", "-b:a 48000", "-vn"})},
      {"OGG floor 32", Params(ffOGG, 8), Source(), "",
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 32000", "-vn"})},
  };
  const TCodecMap map = DefaultMap();
  // For Original, the container and encoder come from the source and the map: mp3float gives
  // libmp3lame, a decoder absent from the map gives no -c:a, and an AAC source gets the picked AAC
  // encoder rather than the map's libfaac. A cut ending at or before its start keeps -ss but drops
  // -t.
  for (const auto& c : cases) {
    const TConversionRecipe recipe =
        BuildRecipe(c.params, c.source, "/out/result.x", map, NoNamedAac);
    EXPECT_EQ(recipe.Input.Options, c.input) << c.what;
    EXPECT_EQ(recipe.Output.Options, c.output) << c.what;
    // File names pass through unchanged; only the options vary with the case.
    EXPECT_EQ(recipe.Input.FileName, c.source.SourceFile) << c.what;
    EXPECT_EQ(recipe.Output.FileName, "/out/result.x") << c.what;
  }
}

TEST(Recipe, MetadataCommentNamesTheProduct) {
  // rfind from position 0 tests only for a prefix.
  EXPECT_EQ(std::string(ResultComment).rfind("Quenbrel - ", 0), 0u);
}

TEST(Recipe, NamedAacEncoderIsPreferredInOrder) {
  // The preference order shown is libfdk_aac, then libaacplus, then libvo_aacenc, then the
  // built-in aac.
  EXPECT_EQ(PickAacEncoder(NoNamedAac), "aac");
  EXPECT_EQ(PickAacEncoder([](const std::string& n) { return n == "libvo_aacenc"; }),
            "libvo_aacenc");
  EXPECT_EQ(PickAacEncoder([](const std::string& n) { return n != "libfdk_aac"; }), "libaacplus");
  EXPECT_EQ(PickAacEncoder([](const std::string&) { return true; }), "libfdk_aac");

  // A named encoder takes no experimental flag; the map's libfaac is replaced too.
  const auto fdk = [](const std::string& n) { return n == "libfdk_aac"; };
  const TConversionRecipe recipe =
      BuildRecipe(Params(ffOriginal, 64), Source("AAC", "AAC"), "/o.aac", DefaultMap(), fdk);
  EXPECT_EQ(recipe.Output.Options,
            Items({"-sn", C, "-f adts", "-c:a libfdk_aac", "-b:a 64000", "-vn"}));
}

TEST(Recipe, FormatSecondsRoundsToFiveDecimals) {
  // Input is in milliseconds: 1 ms gives 0.00100, and negative values keep their sign.
  EXPECT_EQ(FormatSeconds(0), "0.00000");
  EXPECT_EQ(FormatSeconds(1500), "1.50000");
  EXPECT_EQ(FormatSeconds(61500), "61.50000");
  EXPECT_EQ(FormatSeconds(1), "0.00100");
  EXPECT_EQ(FormatSeconds(-250), "-0.25000");
}

// Under a locale whose decimal separator is a comma (built once per build:
// localedef takes a second or two).
TEST(Recipe, NumbersUseAPointUnderACommaLocale) {
  // Skips rather than fails when the locale cannot be built.
  if (!qnbtest::HaveProgram("localedef")) GTEST_SKIP() << "localedef is not installed";
  std::filesystem::path locales;
  try {
    locales = qnbtest::LocaleFolder("de_DE", "UTF-8");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "could not build a comma locale: " << e.what();
  }
  // LOCPATH points the C library at the built locale folder; the third argument overwrites any
  // value already set.
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  // Formatting 1.5 with %.1f checks that the locale really changed the separator.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string separator(probe);
  const std::string seconds = FormatSeconds(1500);
  const TConversionRecipe recipe = BuildRecipe(Params(ffOGG, 64, chOriginal, 0, 1500, 61500),
                                               Source(), "/o.ogg", DefaultMap(), NoNamedAac);
  // The locale and environment are restored before any assertion. A failing ASSERT returns early,
  // which would otherwise leave the comma locale in place for later tests.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  ASSERT_EQ(separator, "1,5");  // the locale really uses a comma
  EXPECT_EQ(seconds, "1.50000");
  EXPECT_EQ(recipe.Input.Options, " -ss 1.50000");
  EXPECT_NE(recipe.Output.Options.find(" -t 60.00000 "), std::string::npos);
}

TEST(CodecMapTable, EntriesAsListed) {
  const TCodecMap map = DefaultMap();
  std::set<std::string> names;
  // Every name must be unique and every value non-empty in the default table.
  for (const auto& [name, value] : map.Entries()) {
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    EXPECT_FALSE(value.empty()) << name;
  }
  EXPECT_EQ(map.Count(), 131);
  EXPECT_EQ(map.Value("mp3float"), "libmp3lame");
  // The map's entry for aac is libfaac, though recipes replace it with the picked AAC encoder.
  EXPECT_EQ(map.Value("aac"), "libfaac");
  EXPECT_EQ(map.Value("aac_latm"), "libfaad");
  EXPECT_EQ(map.Value("h264"), "libx264");
  // amrwb maps to the narrow-band encoder, the same one every AMR output uses.
  EXPECT_EQ(map.Value("amrwb"), "libopencore_amrnb");
  EXPECT_EQ(map.Value("adpcm_xa"), "pcm_alaw");
  EXPECT_EQ(map.Value("pcm_s16le"), "pcm_s16le");
  EXPECT_EQ(map.Value("wmav2"), "wmav2");
  EXPECT_EQ(map.Value("MP3FLOAT"), "");  // names are case-sensitive
  EXPECT_EQ(map.ValueIgnoringCase("MP3FLOAT"), "libmp3lame");
  // Opus and Vorbis, by the libraries' own decoders or the external ones.
  EXPECT_EQ(map.ValueIgnoringCase("OPUS"), "libopus");
  EXPECT_EQ(map.ValueIgnoringCase("LIBOPUS"), "libopus");
  EXPECT_EQ(map.ValueIgnoringCase("LIBVORBIS"), "libvorbis");
}

TEST(CodecMapTable, LinesWithoutANamePlayNoPart) {
  TCodecMap map;
  // The empty line, the line with no name and the line with no "=" are skipped. "c=" is kept with
  // an empty value, so Count is 2.
  map.AddLines({"", "=x", "noequals", "a=b", "c="});
  ASSERT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Value("a"), "b");
  EXPECT_EQ(map.Value("c"), "");
}

// The option layer must read the recipe as intended: the quoted comment stays one value.
TEST(Recipe, OptionLayerReadsTheOutputStringAsItsItems) {
  const TConversionRecipe recipe =
      BuildRecipe(Params(ffAAC, 96, chMono), Source(), "/o.aac", DefaultMap(), NoNamedAac);
  // The quotes around the comment value are stripped, and the value stays one item even though it
  // holds spaces, as its prefix checked above shows.
  const std::vector<std::string> expected = {
      "-sn",  "-metadata", std::string("comment=") + ResultComment,
      "-f",   "adts",      "-c:a",
      "aac",  "-astrict",  "experimental",
      "-b:a", "96000",     "-ac",
      "1",    "-vn"};
  EXPECT_EQ(TCustomFFmpegOpt::SplitOptionString(recipe.Output.Options), expected);
  EXPECT_EQ(TCustomFFmpegOpt::SplitOptionString(" -ss 1.50000"),
            (std::vector<std::string>{"-ss", "1.50000"}));
}

// Vorbis and WMA refuse some shapes of the source; the recipe asks for the
// nearest one they take. The encoder's limits here are a stand-in:
// Vorbis takes 8 kHz mono only up to 32 kbit/s, 44.1 kHz stereo only from
// 45 kbit/s, and nothing above 48 kHz.
namespace {
// Accepts only libvorbis at 48 kHz or below. 8 kHz mono needs at most 32000 bit/s, and every other
// shape needs at least 45000.
bool FakeVorbisLimits(const std::string& encoder, int rate, int channels, std::int64_t bitRate) {
  if (encoder != "libvorbis" || rate > 48000) return false;
  if (rate == 8000 && channels == 1) return bitRate <= 32000;
  return bitRate >= 45000;
}
}  // namespace

TEST(Recipe, VorbisAndWmaChoicesFitWhatTheEncoderTakes) {
  // Sets only the rate and channels, leaving the bit depth and stream indexes unset, unlike the
  // function of the same name further down.
  auto Probed = [](const std::string& format, const std::string& codec, int rate, int channels) {
    TFileItem job = Source(format, codec);
    job.SampleRate = rate;
    job.Channels = channels;
    return job;
  };
  const struct {
    const char* name;
    TComprParams params;
    TFileItem source;
    std::string output;
  } cases[] = {
      {"OGG from 8 kHz mono: the bit rate comes down", Params(ffOGG, 112),
       Probed("WAV", "PCM_S16LE", 8000, 1),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 32000", "-vn"})},
      {"OGG from 6 kHz mono: 8 kHz and its bit rate", Params(ffOGG, 112),
       Probed("WAV", "PCM_S16LE", 6000, 1),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 32000", "-ar 8000", "-vn"})},
      {"OGG at the floor from 44.1 kHz stereo: the bit rate goes up", Params(ffOGG, 24),
       Probed("WAV", "PCM_S16LE", 44100, 2),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 48000", "-vn"})},
      {"OGG from 96 kHz: 48 kHz is asked for", Params(ffOGG, 128),
       Probed("WAV", "PCM_S24LE", 96000, 2),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 128000", "-ar 48000", "-vn"})},
      {"OGG the encoder takes as it is", Params(ffOGG, 128, chStereo, 44100),
       Probed("WAV", "PCM_S16LE", 44100, 2),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 128000", "-ac 2", "-ar 44100", "-vn"})},
      {"Original Vorbis source fitted too", Params(ffOriginal, 112),
       Probed("OGG", "VORBIS", 8000, 1),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 32000", "-vn"})},
      {"WMA from six channels at 96 kHz: stereo at 48 kHz", Params(ffWMA, 128),
       Probed("WAV", "PCM_S16LE", 96000, 6),
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 128000", "-ac 2", "-ar 48000", "-vn"})},
      {"WMA mono chosen stays mono", Params(ffWMA, 64, chMono),
       Probed("WAV", "PCM_S16LE", 44100, 6),
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 64000", "-ac 1", "-vn"})},
      {"shape unknown: left as chosen", Params(ffOGG, 112), Source(),
       Items({"-sn", C, "-f ogg", "-c:a libvorbis", "-b:a 112000", "-vn"})},
  };
  // From 8 kHz mono, 112 kbit/s comes down to 32000; a 6 kHz source is asked for at 8 kHz with
  // 32000. At 44.1 kHz stereo the 32 kbit/s floor goes up to 48000, and 96 kHz comes down to 48
  // kHz. WMA from six channels at 96 kHz is asked for stereo at 48 kHz, but a chosen mono stays
  // mono.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sixth argument supplies the encoder limits, which the earlier tests leave out.
    const TConversionRecipe recipe = BuildRecipe(c.params, c.source, "/out/result.x", DefaultMap(),
                                                 NoNamedAac, FakeVorbisLimits);
    EXPECT_EQ(recipe.Output.Options, c.output);
  }
}

namespace {

// Sets AudioStream 0 so the recipe knows which stream is the audio. bits defaults to 0, as for the
// lossy sources below, which FLAC encodes as s16.
TFileItem Probed(const std::string& format, const std::string& codec, int rate, int channels,
                 int bits = 0) {
  TFileItem job = Source(format, codec);
  job.SampleRate = rate;
  job.Channels = channels;
  job.BitsPerSample = bits;
  job.AudioStream = 0;
  return job;
}

// Marks which source stream is the audio and which is the picture; the recipe maps them in that
// order.
TFileItem WithCover(TFileItem job, int audioStream = 0, int pictureStream = 1) {
  job.AudioStream = audioStream;
  job.PictureStream = pictureStream;
  return job;
}

}  // namespace

// Opus, FLAC and M4A, each as its encoder takes it; nothing asked of the
// encoders here (the shapes are left as chosen).
TEST(Recipe, OpusFlacAndM4aStrings) {
  // FLAC takes s16 for sources of up to 16 bits or of unknown depth and s32 for 24 bits, keeps at
  // most 8 channels, and never writes a bit rate. It encodes even at bit rate 0; a FLAC source in
  // the Original format at 0 is copied instead. M4A at 0 copies, and Opus's floor is 6 kbit/s.
  const RecipeCase cases[] = {
      {"Opus stereo 48 kHz", Params(ffOpus, 64, chStereo, 48000), Source(), "",
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 64000", "-ac 2", "-ar 48000", "-vn"})},
      {"Opus floor 6 kbit/s", Params(ffOpus, 4), Source(), "",
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 6000", "-vn"})},
      {"Opus speech at 24 kbit/s keeps its bit rate", Params(ffOpus, 24, chMono), Source(), "",
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 24000", "-ac 1", "-vn"})},
      {"FLAC from 16 bits", Params(ffFLAC, 128), Probed("WAV", "PCM_S16LE", 44100, 2, 16), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", "-vn"})},
      {"FLAC from 24 bits", Params(ffFLAC, 128), Probed("WAV", "PCM_S24LE", 96000, 2, 24), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s32", "-vn"})},
      {"FLAC from ten channels: eight", Params(ffFLAC, 128),
       Probed("WAV", "PCM_S16LE", 48000, 10, 16), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-ac 8", "-sample_fmt s16", "-vn"})},
      {"FLAC from 8 bits", Params(ffFLAC, 128), Probed("WAV", "PCM_U8", 8000, 1, 8), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", "-vn"})},
      {"FLAC from a lossy source", Params(ffFLAC, 64), Probed("MP3", "MP3FLOAT", 44100, 2), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", "-vn"})},
      {"FLAC at bit rate 0 still encodes", Params(ffFLAC, 0), Probed("MP3", "MP3FLOAT", 44100, 2),
       "", Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", "-vn"})},
      {"FLAC keeps the chosen channels and rate, with a cut",
       Params(ffFLAC, 112, chMono, 22050, 1000, 3000), Probed("WAV", "PCM_S24LE", 48000, 2, 24),
       " -ss 1.00000",
       Items({"-sn", C, "-t 2.00000", "-f flac", "-c:a flac", "-ac 1", "-ar 22050",
              "-sample_fmt s32", "-vn"})},
      {"Original FLAC source: FLAC's rules, no bit rate", Params(ffOriginal, 128),
       Probed("FLAC", "FLAC", 44100, 2, 24), "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s32", "-vn"})},
      {"Original FLAC source copied", Params(ffOriginal, 0), Probed("FLAC", "FLAC", 44100, 2, 24),
       "", Items({"-sn", C, "-f flac", "-c:a copy", "-vn"})},
      {"M4A", Params(ffM4A, 96, chStereo), Source(), "",
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-b:a 96000", "-ac 2",
              "-vn"})},
      {"M4A floor 48", Params(ffM4A, 16), Source(), "",
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-b:a 48000", "-vn"})},
      {"M4A at bit rate 0 copies", Params(ffM4A, 0), Source("M4A", "AAC"), "",
       Items({"-sn", C, "-f ipod", "-c:a copy", "-vn"})},
  };
  const TCodecMap map = DefaultMap();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TConversionRecipe recipe =
        BuildRecipe(c.params, c.source, "/out/result.x", map, NoNamedAac);
    EXPECT_EQ(recipe.Input.Options, c.input);
    EXPECT_EQ(recipe.Output.Options, c.output);
  }
  // M4A takes the named AAC encoder as AAC does.
  const auto fdk = [](const std::string& n) { return n == "libfdk_aac"; };
  // With a named encoder, M4A drops the experimental flag, just as AAC does.
  EXPECT_EQ(BuildRecipe(Params(ffM4A, 64), Source(), "/o.m4a", map, fdk).Output.Options,
            Items({"-sn", C, "-f ipod", "-c:a libfdk_aac", "-b:a 64000", "-vn"}));
}

// A source with a cover picture keeps it where the container has a place:
// a picture stream (MP3, M4A, FLAC) or a picture comment (Ogg: OGG, Opus).
TEST(Recipe, CoverPictureIsKeptWhereTheContainerHoldsOne) {
  // The audio stream is mapped first, then the picture, which is copied and marked as an attached
  // picture; no -vn follows.
  const std::string keep = "-map 0:0 -map 0:1 -c:v copy -disposition:v attached_pic";
  const TFileItem mp3 = WithCover(Probed("MP3", "MP3FLOAT", 44100, 2));
  // Ogg containers carry the picture as a comment item naming input and stream, 0:1, and keep -vn.
  // An Original M4A with its audio at stream 1 maps 0:1 before 0:0. Formats with no place for a
  // picture, and an Original container of another kind, keep their usual strings.
  const RecipeCase cases[] = {
      {"MP3", Params(ffMP3, 128, chStereo, 44100), mp3, "",
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-ac 2", "-ar 44100", keep})},
      {"M4A", Params(ffM4A, 96), mp3, "",
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-b:a 96000", keep})},
      {"FLAC", Params(ffFLAC, 96), mp3, "",
       Items({"-sn", C, "-f flac", "-c:a flac", "-sample_fmt s16", keep})},
      {"OGG", Params(ffOGG, 24, chOriginal, 0, 1500, 61500), mp3, " -ss 1.50000",
       Items({"-sn", C, "-t 60.00000", "-f ogg", "-c:a libvorbis", "-b:a 32000",
              "-picture_comment 0:1", "-vn"})},
      {"Opus", Params(ffOpus, 32), mp3, "",
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 32000", "-picture_comment 0:1", "-vn"})},
      {"Original MP3 copied", Params(ffOriginal, 0), mp3, "",
       Items({"-sn", C, "-f mp3", "-c:a copy", keep})},
      {"Original M4A", Params(ffOriginal, 64), WithCover(Source("M4A", "AAC"), 1, 0), "",
       Items({"-sn", C, "-f ipod", "-c:a aac", "-astrict experimental", "-b:a 64000",
              "-map 0:1 -map 0:0 -c:v copy -disposition:v attached_pic"})},
      // No place for a picture: the strings of the recipe as they were.
      {"AAC", Params(ffAAC, 96, chMono), mp3, "",
       Items({"-sn", C, "-f adts", "-c:a aac", "-astrict experimental", "-b:a 96000", "-ac 1",
              "-vn"})},
      {"WMA", Params(ffWMA, 32), mp3, "",
       Items({"-sn", C, "-f asf", "-c:a wmav2", "-b:a 48000", "-vn"})},
      {"AMR", Params(ffAMR, 128), mp3, "",
       Items({"-sn", C, "-f amr", "-c:a libopencore_amrnb", "-b:a 12200", "-ac 1", "-ar 8000",
              "-vn"})},
      {"Original of another container", Params(ffOriginal, 96),
       WithCover(Source("MP4", "ATRAC3"), 1, 0), "",
       Items({"-sn", C, "-f mp4", "-b:a 96000", "-vn"})},
  };
  const TCodecMap map = DefaultMap();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TConversionRecipe recipe =
        BuildRecipe(c.params, c.source, "/out/result.x", map, NoNamedAac);
    EXPECT_EQ(recipe.Input.Options, c.input);
    EXPECT_EQ(recipe.Output.Options, c.output);
  }
}

// The option layer knows every option the cover items use, and reads them
// as their items.
TEST(Recipe, OptionLayerKnowsTheCoverItems) {
  // The picture at stream 2 shows that the index comes from the job, not from a fixed 1.
  const TFileItem mp3 = WithCover(Probed("MP3", "MP3FLOAT", 44100, 2), 0, 2);
  for (const std::uint8_t format : {ffMP3, ffOpus}) {
    const std::vector<std::string> items = TCustomFFmpegOpt::SplitOptionString(
        BuildRecipe(Params(format, 64), mp3, "/o.x", DefaultMap(), NoNamedAac).Output.Options);
    for (const std::string& item : items) {
      // Only items starting with a dash and longer than one character are option names; values
      // such as 0:2 are skipped.
      if (item.size() > 1 && item[0] == '-') {
        EXPECT_NE(TCustomFFmpegOpt::FindOption(item.substr(1)), nullptr) << item;
      }
    }
  }
  const std::vector<std::string> opus = TCustomFFmpegOpt::SplitOptionString(
      BuildRecipe(Params(ffOpus, 64), mp3, "/o.x", DefaultMap(), NoNamedAac).Output.Options);
  // For Opus the last three items are the picture comment, its value and -vn.
  EXPECT_EQ(std::vector<std::string>(opus.end() - 3, opus.end()),
            (std::vector<std::string>{"-picture_comment", "0:2", "-vn"}));
}

// The Opus encoder takes 48, 24, 16, 12 and 8 kHz only, and from 0.5 to
// 256 kbit/s per channel; the recipe asks for the nearest shape it takes.
namespace {
// Encoders other than libopus are accepted as they are. libopus takes only five rates, and a bit
// rate of 0 or from 500 up to 256000 per channel.
bool FakeOpusLimits(const std::string& encoder, int rate, int channels, std::int64_t bitRate) {
  if (encoder != "libopus") return true;
  if (rate != 48000 && rate != 24000 && rate != 16000 && rate != 12000 && rate != 8000)
    return false;
  return bitRate == 0 || (bitRate >= 500 && bitRate <= 256000 * channels);
}
}  // namespace

TEST(Recipe, OpusChoicesFitWhatTheEncoderTakes) {
  // Sources at 44.1, 22.05 and 11.025 kHz are asked for at 48, 24 and 12 kHz. A chosen 44100 from
  // an 8 kHz source becomes 48000, the rate nearest to the choice. Mono at 320 kbit/s comes down
  // to 256000, one channel's limit. Ten channels become eight with a layout and -mapping_family 1,
  // as 5.1 and three channels also get one; a downmix to stereo needs none.
  const struct {
    const char* name;
    TComprParams params;
    TFileItem source;
    std::string output;
  } cases[] = {
      {"44.1 kHz source: 48 kHz", Params(ffOpus, 96), Probed("WAV", "PCM_S16LE", 44100, 2),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 96000", "-ar 48000", "-vn"})},
      {"22.05 kHz: 24 kHz", Params(ffOpus, 32), Probed("MP3", "MP3FLOAT", 22050, 1),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 32000", "-ar 24000", "-vn"})},
      {"11.025 kHz: 12 kHz", Params(ffOpus, 16), Probed("WAV", "PCM_S16LE", 11025, 1),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 16000", "-ar 12000", "-vn"})},
      {"96 kHz: 48 kHz", Params(ffOpus, 128), Probed("WAV", "PCM_S24LE", 96000, 2, 24),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 128000", "-ar 48000", "-vn"})},
      {"a refused rate chosen: the nearest taken", Params(ffOpus, 64, chStereo, 44100),
       Probed("WAV", "PCM_S16LE", 8000, 1),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 64000", "-ac 2", "-ar 48000", "-vn"})},
      {"a rate it takes stays", Params(ffOpus, 64), Probed("WAV", "PCM_S16LE", 16000, 1),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 64000", "-vn"})},
      {"mono above 256 kbit/s comes down", Params(ffOpus, 320, chMono),
       Probed("WAV", "PCM_S16LE", 48000, 2),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 256000", "-ac 1", "-vn"})},
      {"ten channels: eight, in the Vorbis order", Params(ffOpus, 256),
       Probed("WAV", "PCM_S16LE", 48000, 10),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 256000", "-ac 8", "-channel_layout 7.1",
              "-mapping_family 1", "-vn"})},
      {"5.1 asks for the layout with back speakers", Params(ffOpus, 192),
       Probed("FLAC", "FLAC", 44100, 6, 16),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 192000", "-ar 48000",
              "-channel_layout 5.1", "-mapping_family 1", "-vn"})},
      {"5.1 made stereo needs no layout", Params(ffOpus, 96, chStereo),
       Probed("FLAC", "FLAC", 48000, 6, 16),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 96000", "-ac 2", "-vn"})},
      {"three channels", Params(ffOpus, 96), Probed("WAV", "PCM_S16LE", 48000, 3),
       Items({"-sn", C, "-f opus", "-c:a libopus", "-b:a 96000", "-channel_layout 3.0",
              "-mapping_family 1", "-vn"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TConversionRecipe recipe =
        BuildRecipe(c.params, c.source, "/out/result.x", DefaultMap(), NoNamedAac, FakeOpusLimits);
    EXPECT_EQ(recipe.Output.Options, c.output);
  }
}
