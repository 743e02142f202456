// Option strings of the conversion recipe and the parsing rules around them.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "OptTestTask.h"
#include "media/loader/FFApi.h"

using namespace qnb;

namespace {

class ParseOptions : public qnbtest::OptFixture {};

const char* kComment = " -metadata comment=\"Quenbrel - quenbrel.example\"";

TEST_F(ParseOptions, Mp3RecipeFillsTheOutputRecord) {
  const std::string s =
      std::string(" -sn") + kComment + " -f mp3 -c:a libmp3lame -b:a 128000 -ac 2 -ar 44100 -vn";
  ASSERT_EQ(Parse(s), 0) << task.LastErrorText;
  EXPECT_EQ(o.SubtitleDisable, 1);
  EXPECT_EQ(o.VideoDisable, 1);
  EXPECT_EQ(o.AudioDisable, 0);
  EXPECT_EQ(o.FormatName, "mp3");
  ASSERT_EQ(o.CodecNames.size(), 1u);
  EXPECT_EQ(o.CodecNames[0].Specifier, "a");
  EXPECT_EQ(o.CodecNames[0].Str(), "libmp3lame");
  ASSERT_EQ(o.Metadata.size(), 1u);
  EXPECT_EQ(o.Metadata[0].Specifier, "");
  EXPECT_EQ(o.Metadata[0].Str(), "comment=Quenbrel - quenbrel.example");
  EXPECT_STREQ(CodecOpt("b:a"), "128000");
  EXPECT_EQ(o.AudioChannels.at(0).Int(), 2);
  EXPECT_EQ(o.AudioSampleRate.at(0).Int(), 44100);
  EXPECT_EQ(o.RecordingTime, INT64_MAX);
}

TEST_F(ParseOptions, OggRecipeWithCut) {
  ASSERT_EQ(Parse(" -ss 1.50000", ofInput), 0) << task.LastErrorText;
  EXPECT_EQ(o.StartTime, 1500000);
  task.InitFileOptions(o);
  const std::string s =
      std::string(" -sn") + kComment + " -t 60.00000 -f ogg -c:a libvorbis -b:a 32000 -vn";
  ASSERT_EQ(Parse(s), 0) << task.LastErrorText;
  EXPECT_EQ(o.RecordingTime, 60000000);
  EXPECT_EQ(o.FormatName, "ogg");
  EXPECT_EQ(o.CodecNames.at(0).Str(), "libvorbis");
  EXPECT_STREQ(CodecOpt("b:a"), "32000");
  EXPECT_TRUE(o.AudioChannels.empty());
}

TEST_F(ParseOptions, AacRecipeRoutesAstrictThroughTheCodecClass) {
  const std::string s = std::string(" -sn") + kComment +
                        " -f adts -c:a aac -astrict experimental -b:a 96000 -ac 1 -vn";
  ASSERT_EQ(Parse(s), 0) << task.LastErrorText;
  EXPECT_STREQ(CodecOpt("astrict"), "experimental");
  EXPECT_EQ(o.Group->FormatOpts.Get("astrict"), nullptr);
  EXPECT_EQ(o.CodecNames.at(0).Str(), "aac");
  EXPECT_EQ(o.AudioChannels.at(0).Int(), 1);
}

TEST_F(ParseOptions, AmrWmaAndCopyRecipes) {
  const std::string amr = std::string(" -sn") + kComment +
                          " -f amr -c:a libopencore_amrnb -b:a 12200 -ac 1 -ar 8000 -vn";
  ASSERT_EQ(Parse(amr), 0) << task.LastErrorText;
  EXPECT_EQ(o.AudioSampleRate.at(0).Int(), 8000);
  task.InitFileOptions(o);
  ASSERT_EQ(Parse(std::string(" -sn") + kComment + " -f mp3 -c:a copy -vn"), 0)
      << task.LastErrorText;
  EXPECT_EQ(o.CodecNames.at(0).Str(), "copy");
  EXPECT_EQ(o.Group->CodecOpts.Get("b:a"), nullptr);
  task.InitFileOptions(o);
  ASSERT_EQ(Parse(std::string(" -sn") + kComment + " -f asf -c:a wmav2 -b:a 48000 -vn"), 0);
  EXPECT_EQ(o.FormatName, "asf");
}

TEST_F(ParseOptions, RecipeNumbersParseUnderACommaLocale) {
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string restore = saved ? saved : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no comma locale installed";
  const int ret = Parse(" -t 60.00000 -muxdelay 0.25");
  std::setlocale(LC_NUMERIC, restore.c_str());
  ASSERT_EQ(ret, 0);
  EXPECT_EQ(o.RecordingTime, 60000000);
  EXPECT_FLOAT_EQ(o.MuxMaxDelay, 0.25f);
}

TEST_F(ParseOptions, NoPrefixClearsBooleans) {
  task.CopyTs = 1;
  ASSERT_EQ(Parse("-nocopyts -novn"), 0) << task.LastErrorText;
  EXPECT_EQ(task.CopyTs, 0);
  EXPECT_EQ(o.VideoDisable, 0);
  // "no" on a row that takes a value is no option.
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-nof mp3"), AVERROR_OPTION_NOT_FOUND);
}

TEST_F(ParseOptions, TypedCodecAliasEqualsSpecifiedCodec) {
  ASSERT_EQ(Parse("-c:a copy", ofInput), 0);
  const TSpecifiedValues direct = o.CodecNames;
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-acodec copy", ofInput), 0);
  ASSERT_EQ(o.CodecNames.size(), 1u);
  EXPECT_EQ(o.CodecNames[0].Specifier, direct.at(0).Specifier);
  EXPECT_EQ(o.CodecNames[0].Str(), direct.at(0).Str());
}

TEST_F(ParseOptions, RepeatedOptions) {
  ASSERT_EQ(Parse("-f mp3 -f ogg -c copy -c:a libmp3lame"), 0);
  EXPECT_EQ(o.FormatName, "ogg");
  ASSERT_EQ(o.CodecNames.size(), 2u);
  EXPECT_EQ(o.CodecNames[0].Specifier, "");
  EXPECT_EQ(o.CodecNames[1].Specifier, "a");
}

TEST_F(ParseOptions, UnknownOptionStrictFailsWithTexts) {
  task.StrictOptions = true;
  EXPECT_EQ(Parse("-vn -bogus 1"), AVERROR_OPTION_NOT_FOUND);
  EXPECT_EQ(task.LastErrorText, "Option not found");
  task.InitFileOptions(o);
  task.LastErrorText.clear();
  EXPECT_EQ(Parse("-vn stray"), AVERROR(EINVAL));
  EXPECT_EQ(task.LastErrorText,
            "Failed to parse options on stray\r\nInvalid argument / Invalid data found when "
            "processing input");
}

TEST_F(ParseOptions, UnknownOptionLaxIsSkipped) {
  task.StrictOptions = false;
  EXPECT_EQ(Parse("-bogus 1 -vn - -an"), 0);
  EXPECT_EQ(o.VideoDisable, 1);
  EXPECT_EQ(o.AudioDisable, 1);
  EXPECT_TRUE(task.LastErrorText.empty());
}

TEST_F(ParseOptions, InputOptionOnOutputFileCannotBeApplied) {
  EXPECT_EQ(Parse("-re"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find(
                "Option re (read the input in real time) cannot be applied to output file "
                "file.mp3 -- you are trying to apply an input option to an output file or "
                "vice versa."),
            std::string::npos)
      << task.LastErrorText;
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-to 5", ofInput), AVERROR(EINVAL));
}

TEST_F(ParseOptions, MalformedNumbersThrowValueErrors) {
  try {
    Parse("-ac two");
    FAIL() << "no error";
  } catch (const OptionValueError& e) {
    EXPECT_STREQ(e.what(), "Expected integer for \"ac\" but found \"two\"");
  }
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-ar 99999999999"), OptionValueError);
  task.InitFileOptions(o);
  try {
    Parse("-t 1:xx");
    FAIL() << "no error";
  } catch (const OptionValueError& e) {
    EXPECT_STREQ(e.what(), "Invalid duration specification for \"t\": \"1:xx\"");
  }
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-muxdelay nan"), OptionValueError);
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-frames 1.5"), OptionValueError);
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-q:a abc"), OptionValueError);
}

TEST_F(ParseOptions, TrailingOptionTakesTheEmptyValue) {
  ASSERT_EQ(Parse("-vn -f"), 0);
  EXPECT_EQ(o.FormatName, "");
}

TEST_F(ParseOptions, EmptyStringsLeaveTheRecordUntouched) {
  ASSERT_EQ(Parse(""), 0);
  EXPECT_TRUE(o.Group->Opts.empty());
  EXPECT_TRUE(o.Group->CodecOpts.Empty());
  EXPECT_EQ(o.StartTime, AV_NOPTS_VALUE);
}

TEST_F(ParseOptions, LibraryOptionErrorsAndRouting) {
  // Format-level option, and one the scaler class takes.
  ASSERT_EQ(Parse("-probesize 5000 -sws_flags bilinear", ofInput), 0) << task.LastErrorText;
  EXPECT_STREQ(o.Group->FormatOpts.Get("probesize"), "5000");
  EXPECT_NE(o.Group->SwsOpts, nullptr);
  std::int64_t flags = 0;
  ASSERT_GE(ff::av_opt_get_int(o.Group->SwsOpts.get(), "sws_flags", 0, &flags), 0);
  EXPECT_EQ(flags, SWS_BILINEAR);
  // Flags-typed options append.
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-flags +global_header -flags +bitexact"), 0);
  EXPECT_STREQ(CodecOpt("flags"), "+global_header+bitexact");
  // A resampler option with a bad value fails with its text.
  task.InitFileOptions(o);
  EXPECT_LT(Parse("-dither_method nonsense"), 0);
  EXPECT_NE(task.LastErrorText.find("Error setting option \"dither_method\""), std::string::npos);
}

TEST_F(ParseOptions, PresetLinesApplyAndKeepBlanks) {
  ASSERT_EQ(Parse("-vn", ofOutput, "# comment\r\nacodec=libmp3lame<CRLF>b=64000\n\n"), 0)
      << task.LastErrorText;
  EXPECT_EQ(o.CodecNames.at(0).Specifier, "a");
  EXPECT_STREQ(CodecOpt("b"), "64000");
  task.InitFileOptions(o);
  task.LastErrorText.clear();
  EXPECT_LT(Parse("-vn", ofOutput, "b = 64000"), 0);
  EXPECT_NE(task.LastErrorText.find(
                "Invalid option or argument: \"b = 64000\", parsed as \"b \" = \" 64000\""),
            std::string::npos)
      << task.LastErrorText;
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("", ofOutput, "=x"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Invalid syntax: \"=x\""), std::string::npos);
  task.InitFileOptions(o);
  task.StrictOptions = false;
  EXPECT_EQ(Parse("", ofOutput, "b = 1\nar=8000"), 0);
}

TEST_F(ParseOptions, PresetFileOptions) {
  qnbtest::TempDir dir;
  const auto file = dir / "low.preset";
  std::ofstream(file) << "# low rate\nacodec=mp2\nb=32000\n";
  ASSERT_EQ(Parse("-apre " + file.string()), 0) << task.LastErrorText;
  EXPECT_EQ(o.CodecNames.at(0).Str(), "mp2");
  EXPECT_STREQ(CodecOpt("b"), "32000");
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-fpre " + (dir / "missing").string()), AVERROR(ENOENT));
  EXPECT_NE(task.LastErrorText.find("Preset file \""), std::string::npos);
  std::ofstream(dir / "bad.preset") << "nothing here\n";
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-vpre " + (dir / "bad.preset").string()), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("bad.preset: Invalid syntax: \"nothing here\""),
            std::string::npos);
}

TEST_F(ParseOptions, GlobalOptionsStayForLaterFiles) {
  ASSERT_EQ(Parse("-y -vol 300", ofInput), 0);
  task.FreeFileOptions(o);
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-vn"), 0);
  EXPECT_EQ(task.FileOverwrite, 1);
  EXPECT_EQ(task.AudioVolume, 300);
}

}  // namespace
