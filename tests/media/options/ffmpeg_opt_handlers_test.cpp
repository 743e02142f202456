// Handler options: aliases, log level, seconds, targets, stream ids and the
// other rows whose value goes through a routine.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "OptTestTask.h"
#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"

using namespace qnb;

namespace {

class OptionHandlers : public qnbtest::OptFixture {};

TEST_F(OptionHandlers, TypedAliasesForwardWithTheirSpecifier) {
  ASSERT_EQ(
      Parse("-vframes 10 -aframes 20 -dframes 30 -vtag xvid -atag 0x55 -absf a -vbsf b -vf null "
            "-af anull -aq 3"),
      0)
      << task.LastErrorText;
  ASSERT_EQ(o.MaxFrames.size(), 3u);
  EXPECT_EQ(o.MaxFrames[0].Specifier, "v");
  EXPECT_EQ(o.MaxFrames[1].Specifier, "a");
  EXPECT_EQ(o.MaxFrames[2].Specifier, "d");
  EXPECT_EQ(o.MaxFrames[2].Int64(), 30);
  EXPECT_EQ(o.CodecTags.at(0).Specifier, "v");
  EXPECT_EQ(o.CodecTags.at(1).Specifier, "a");
  EXPECT_EQ(o.BitstreamFilters.at(0).Specifier, "a");
  EXPECT_EQ(o.BitstreamFilters.at(1).Specifier, "v");
  EXPECT_EQ(o.Filters.at(0).Specifier, "v");
  EXPECT_EQ(o.Filters.at(1).Str(), "anull");
  EXPECT_EQ(o.QscaleList.at(0).Specifier, "a");
  EXPECT_DOUBLE_EQ(o.QscaleList.at(0).Double(), 3.0);
}

TEST_F(OptionHandlers, BitrateProfileAndQscaleForms) {
  ASSERT_EQ(
      Parse("-ab 64000 -b 900000 -b:a:1 32000 -profile 1 -profile:a aac_low -qscale 4 -qscale:a 2"),
      0)
      << task.LastErrorText;
  EXPECT_STREQ(CodecOpt("b:a"), "64000");
  EXPECT_STREQ(CodecOpt("b:v"), "900000");
  EXPECT_STREQ(CodecOpt("b:a:1"), "32000");
  EXPECT_STREQ(CodecOpt("profile:v"), "1");
  EXPECT_STREQ(CodecOpt("profile:a"), "aac_low");
  ASSERT_EQ(o.QscaleList.size(), 2u);
  EXPECT_EQ(o.QscaleList[0].Specifier, "v");
  EXPECT_EQ(o.QscaleList[1].Specifier, "a");
}

TEST_F(OptionHandlers, TypedCodecs) {
  ASSERT_EQ(Parse("-vcodec h264 -scodec mov_text -dcodec copy -acodec mp3", ofInput), 0);
  ASSERT_EQ(o.CodecNames.size(), 4u);
  EXPECT_EQ(TCustomFFmpegOpt::MatchPerType(o.CodecNames, 'a')->Str(), "mp3");
  EXPECT_EQ(TCustomFFmpegOpt::MatchPerType(o.CodecNames, 'd')->Str(), "copy");
  EXPECT_EQ(TCustomFFmpegOpt::MatchPerType(o.CodecNames, 'x'), nullptr);
}

TEST_F(OptionHandlers, TimeStartAndTimeLengthInSeconds) {
  ASSERT_EQ(Parse("-TimeStart 1.5 -timelength 2", ofInput), 0) << task.LastErrorText;
  EXPECT_EQ(o.StartTime, 1500000);
  EXPECT_EQ(o.RecordingTime, 2000000);
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-TimeStart soon", ofInput), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Failed to set value \"soon\" for option \"TimeStart\""),
            std::string::npos)
      << task.LastErrorText;
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-TimeLength 1e300"), AVERROR(EINVAL));
}

struct LevelCase {
  const char* value;
  int result;
  TLogLevel level;
  bool foldRepeats;
};

TEST_F(OptionHandlers, LogLevelValues) {
  const LevelCase cases[] = {
      {"info", 0, llInfo, true},       {"repeat+verbose", 0, llVerbose, false},
      {"99", 0, llDebug, true},        {"-8", 0, llQuiet, true},
      {"16", 0, llError, true},        {"error", 0, llError, true},
      {"repeat", 0, llWarning, false}, {"loud", AVERROR(EINVAL), llWarning, true}};
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.value);
    GetLogger().SetLogLevel(llWarning);
    task.InitFileOptions(o);
    EXPECT_EQ(Parse(std::string("-loglevel ") + c.value), c.result);
    EXPECT_EQ(GetLogger().LogLevel(), c.level);
    EXPECT_EQ((GetLogger().Flags() & AV_LOG_SKIP_REPEATED) != 0, c.foldRepeats);
  }
  EXPECT_NE(task.LastErrorText.find(
                "Invalid loglevel \"loud\". Possible levels are numbers or:\r\n\"quiet\"\r\n"
                "\"panic\"\r\n\"fatal\"\r\n\"error\"\r\n\"warning\"\r\n\"info\"\r\n"
                "\"verbose\"\r\n\"debug\"\r\n"),
            std::string::npos)
      << task.LastErrorText;
}

TEST_F(OptionHandlers, InformationalAndUnsupportedOptions) {
  ASSERT_EQ(Parse("-hide_banner -vn"), 0);
  EXPECT_EQ(PendingDetail(), "options \"hide_banner\" not supported, ignore");
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-benchmark"), AVERROR(EINVAL));
  EXPECT_EQ(task.LastErrorText.rfind("options \"benchmark\" not supported\r\n", 0), 0u)
      << task.LastErrorText;
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-AudioInputHook -Join -sameq"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Option \"sameq\" was removed."), std::string::npos);
}

TEST_F(OptionHandlers, StreamIdValuesAndRanges) {
  ASSERT_EQ(Parse("-streamid 2:7"), 0);
  ASSERT_EQ(o.StreamidMap.size(), 3u);
  EXPECT_EQ(o.StreamidMap[2], 7);
  struct Bad {
    const char* value;
    const char* text;
  } bad[] = {
      {"1024:5", "The value for \"streamid\" was \"1024\" which is not within 0 - 1023"},
      {"1:-2", "The value for \"streamid\" was \"-2\" which is not within 0 - 2147483647"},
      {"15", "Invalid value \"15\" for option \"streamid\", required syntax is \"index:value\""},
      {"a:b", "required syntax is \"index:value\""}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.value);
    task.InitFileOptions(o);
    EXPECT_EQ(Parse(std::string("-streamid ") + b.value), AVERROR(EINVAL));
    EXPECT_NE(task.LastErrorText.find(b.text), std::string::npos) << task.LastErrorText;
  }
}

TEST_F(OptionHandlers, TargetPresets) {
  ASSERT_EQ(Parse("-target pal-dv50"), 0) << task.LastErrorText;
  EXPECT_EQ(o.FormatName, "dv");
  EXPECT_EQ(o.FramePixFmts.at(0).Str(), "yuv422p");
  EXPECT_EQ(o.FrameSizes.at(0).Str(), "720x576");
  EXPECT_EQ(o.FrameRates.at(0).Str(), "25");
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-target ntsc-vcd"), 0) << task.LastErrorText;
  EXPECT_EQ(o.FrameSizes.at(0).Str(), "352x240");
  EXPECT_EQ(o.FrameRates.at(0).Str(), "30000/1001");
  EXPECT_STREQ(CodecOpt("g"), "18");
  EXPECT_STREQ(CodecOpt("b:a"), "224000");
  EXPECT_STREQ(o.Group->FormatOpts.Get("muxrate"), "1411200");
  EXPECT_FLOAT_EQ(o.MuxPreload, 0.44f);
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-target pal-dv25"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Unknown target: dv25"), std::string::npos);
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-target dvd"), FFmpegException);  // no input decides the norm
  EXPECT_NE(task.LastErrorText.find("Could not determine norm"), std::string::npos);
}

TEST_F(OptionHandlers, ChannelLayoutTimecodeAndVsync) {
  ASSERT_EQ(Parse("-channel_layout:a stereo -timecode 01:00:00:00 -vsync cfr"), 0)
      << task.LastErrorText;
  EXPECT_STREQ(CodecOpt("channel_layout:a"), "3");
  EXPECT_EQ(o.AudioChannels.at(0).Specifier, "a");
  EXPECT_EQ(o.AudioChannels.at(0).Int(), 2);
  EXPECT_EQ(o.Metadata.at(0).Specifier, "g");
  EXPECT_EQ(o.Metadata.at(0).Str(), "timecode=01:00:00:00");
  EXPECT_STREQ(CodecOpt("gop_timecode"), "01:00:00:00");
  EXPECT_EQ(task.VideoSyncMethod, 1);
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-channel_layout nowhere"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Unknown channel layout: nowhere"), std::string::npos);
  // A bad sync value fails even after a good one.
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-vsync 3"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("The value for \"vsync\" was \"3\" which is invalid"),
            std::string::npos);
  EXPECT_EQ(task.VideoSyncMethod, 1);
}

TEST_F(OptionHandlers, GlobalFileNamesHooksAndGraphs) {
  qnbtest::TempDir dir;
  std::ofstream(dir / "graph.txt") << "anullsrc[out]";
  ASSERT_EQ(Parse("-vstats_file v.log -sdp_file s.sdp -vhook mod.so -VideoHookBitsPixel 24 "
                  "-filter_complex [0:a]anull -filter_complex_script " +
                  (dir / "graph.txt").string()),
            0)
      << task.LastErrorText;
  EXPECT_EQ(task.VstatsFilename, "v.log");
  EXPECT_EQ(task.SdpFilename, "s.sdp");
  EXPECT_EQ(task.Hooks, std::vector<std::string>{"mod.so"});
  EXPECT_EQ(task.HookBits, "24");
  EXPECT_EQ(task.FilterGraphDescs, (std::vector<std::string>{"[0:a]anull", "anullsrc[out]"}));
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-filter_complex_script " + (dir / "none.txt").string()), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Error opening file"), std::string::npos);
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-vstats"), 0);
  EXPECT_EQ(task.VstatsFilename.rfind("vstats_", 0), 0u);
}

TEST_F(OptionHandlers, ProgressOutputOpensTheUrl) {
  qnbtest::TempDir dir;
  ASSERT_EQ(Parse("-progress " + (dir / "p.txt").string()), 0) << task.LastErrorText;
  EXPECT_NE(task.ProgressAvio, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "p.txt"));
  task.ProgressAvio.reset();
  task.InitFileOptions(o);
  EXPECT_LT(Parse("-progress " + (dir / "no" / "p.txt").string()), 0);
  EXPECT_NE(task.LastErrorText.find("Failed to open progress URL"), std::string::npos);
}

TEST_F(OptionHandlers, TimestampBecomesCreationTime) {
  ASSERT_EQ(Parse("-timestamp 2020-01-02T03:04:05Z"), 0) << task.LastErrorText;
  ASSERT_EQ(o.Metadata.size(), 1u);
  EXPECT_EQ(o.Metadata[0].Str().rfind("creation_time=2020-01-0", 0), 0u) << o.Metadata[0].Str();
  task.InitFileOptions(o);
  EXPECT_THROW(Parse("-timestamp yesterday"), OptionValueError);
}

TEST_F(OptionHandlers, AttachAndMaxAlloc) {
  ASSERT_EQ(Parse("-attach a.ttf -attach b.ttf"), 0);
  EXPECT_EQ(o.AttachFiles, (std::vector<std::string>{"a.ttf", "b.ttf"}));
  task.InitFileOptions(o);
  EXPECT_EQ(Parse("-max_alloc -5"), AVERROR(EINVAL));
  EXPECT_NE(task.LastErrorText.find("Invalid max_alloc \"-5\"."), std::string::npos);
}

// The last matching element wins; a bad specifier raises with its text.
TEST_F(OptionHandlers, PerStreamLookup) {
  ASSERT_EQ(Parse("-c copy -c:a libmp3lame -ar:a:1 8000"), 0);
  // Without a byte stream the output owner only frees the context.
  std::unique_ptr<AVFormatContext, OutputContextCloser> owner(ff::avformat_alloc_context());
  AVFormatContext* s = owner.get();
  ASSERT_NE(s, nullptr);
  AVStream* video = ff::avformat_new_stream(s, nullptr);
  AVStream* audio0 = ff::avformat_new_stream(s, nullptr);
  AVStream* audio1 = ff::avformat_new_stream(s, nullptr);
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  audio0->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  audio1->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  std::string codec;
  task.MatchPerStream(s, video, o.CodecNames, codec);
  EXPECT_EQ(codec, "copy");
  task.MatchPerStream(s, audio0, o.CodecNames, codec);
  EXPECT_EQ(codec, "libmp3lame");
  int rate = 44100;
  task.MatchPerStream(s, audio0, o.AudioSampleRate, rate);
  EXPECT_EQ(rate, 44100);
  task.MatchPerStream(s, audio1, o.AudioSampleRate, rate);
  EXPECT_EQ(rate, 8000);
  TSpecifiedValues bad{TSpecifiedValue{"z:q", std::string("x")}};
  EXPECT_THROW(task.MatchPerStream(s, audio0, bad, codec), FFmpegException);
  EXPECT_EQ(task.LastErrorText.rfind("check_stream_specifier: ", 0), 0u) << task.LastErrorText;
}

}  // namespace
