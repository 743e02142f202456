// Video and subtitle conversions through the transcoding core, checked by
// decoding the result and by mediainfo's reading of it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <vector>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

using namespace qnbtest;

namespace {

// A one-second 320x240 25 fps clip (MPEG-4 video, MP3 audio in AVI); its
// pictures span 1.04 s, so a rate change may add one frame at its end.
fs::path Clip() { return VideoFile(VideoContainer::Avi, true, 1.0); }

struct VideoCase {
  const char* name;
  const char* ext;
  const char* options;
  const char* codec;  // of the result's video stream
  int width, height;
  int minFrames, maxFrames;
  int audioStreams;
  const char* pixFmt;  // nullptr: not checked
  int dup, drop;       // -1: not checked; 1: some
};

const VideoCase VideoCases[] = {
    {"mpeg4_avi", ".avi", "-c:v mpeg4 -c:a libmp3lame -f avi", "mpeg4", 320, 240, 24, 26, 1,
     nullptr, -1, -1},
    {"mjpeg_matroska", ".mkv", "-c:v mjpeg -an -f matroska", "mjpeg", 320, 240, 24, 26, 0,
     "yuvj420p", -1, -1},
    {"h264_mp4", ".mp4", "-c:v libx264 -preset ultrafast -crf 30 -c:a aac -f mp4", "h264", 320, 240,
     24, 26, 1, nullptr, -1, -1},
    {"vp8_webm", ".webm", "-c:v libvpx -deadline realtime -b:v 300k -c:a libvorbis -f webm", "vp8",
     320, 240, 24, 26, 1, nullptr, -1, -1},
    {"vp9_webm", ".webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k -an -f webm",
     "vp9", 320, 240, 24, 26, 0, nullptr, -1, -1},
    {"size_option", ".avi", "-c:v mpeg4 -s 160x120 -an -f avi", "mpeg4", 160, 120, 24, 26, 0,
     nullptr, -1, -1},
    {"scale_filter", ".avi", "-c:v mpeg4 -vf scale=96:64 -an -f avi", "mpeg4", 96, 64, 24, 26, 0,
     nullptr, -1, -1},
    {"pixel_format", ".mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv444p -an -f matroska",
     "h264", 320, 240, 24, 26, 0, "yuv444p", -1, -1},
    {"fewer_frames", ".avi", "-c:v mpeg4 -r 10 -an -f avi", "mpeg4", 320, 240, 10, 11, 0, nullptr,
     0, 1},
    {"fewer_frames_vfr_muxer", ".mkv", "-c:v mpeg4 -r 10 -an -f matroska", "mpeg4", 320, 240, 10,
     11, 0, nullptr, 0, 1},
    {"more_frames", ".avi", "-c:v mpeg4 -r 50 -vsync cfr -an -f avi", "mpeg4", 320, 240, 50, 52, 0,
     nullptr, 1, 0},
    {"cut", ".avi", "-ss 0.4 -t 0.4 -c:v mpeg4 -an -f avi", "mpeg4", 320, 240, 10, 10, 0, nullptr,
     -1, -1},
    {"deinterlace", ".avi", "-deinterlace -c:v mpeg4 -an -f avi", "mpeg4", 320, 240, 24, 26, 0,
     nullptr, -1, -1},
};

// A case's result and what GStreamer said when it decoded it.
struct Converted {
  ConvertResult r;
  fs::path out;
  int decodeStatus = -1;
  std::string decodeText;
};

// GStreamer's decoding of the results: a sink for each stream, since a
// stream left unlinked can stall the pipeline before its end.
std::string DecodeChain(const fs::path& file, int audioStreams, int n) {
  const std::string name = "d" + std::to_string(n);
  std::string chain = " filesrc location='" + file.string() + "' ! decodebin name=" + name + " " +
                      name + ". ! queue ! fakesink";
  for (int i = 0; i < audioStreams; ++i) chain += " " + name + ". ! queue ! fakesink";
  return chain;
}

int Decode(const std::string& chains, std::string* text) {
  int status = -1;
  *text = CommandOutput("timeout 120 gst-launch-1.0 -q" + chains + " 2>&1", &status);
  return status;
}

class CoreVideo : public ::testing::TestWithParam<VideoCase> {
 protected:
  // Every case is converted once and all results are decoded by one run of
  // GStreamer, whose start costs more than the decoding; only when that run
  // fails is each result decoded alone, to tell which one fails.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    results_ = new std::map<std::string, Converted>;
    std::vector<std::pair<Converted*, std::string>> decoded;
    for (const VideoCase& c : VideoCases) {
      Converted& x = (*results_)[c.name];
      x.out = *dir_ / (std::string(c.name) + c.ext);
      x.r = Convert(Clip(), "", x.out, c.options);
      if (x.r.ok && x.r.succeeded)
        decoded.emplace_back(&x, DecodeChain(x.out, c.audioStreams, int(decoded.size())));
    }
    if (decoded.empty() || !HavePrograms({"gst-launch-1.0"})) return;
    std::string all, text;
    for (const auto& d : decoded) all += d.second;
    if (Decode(all, &text) == 0) {
      for (const auto& d : decoded) d.first->decodeStatus = 0;
      return;
    }
    for (const auto& d : decoded) d.first->decodeStatus = Decode(d.second, &d.first->decodeText);
  }
  static void TearDownTestSuite() {
    delete results_;
    results_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  static TempDir* dir_;
  static std::map<std::string, Converted>* results_;
};

TempDir* CoreVideo::dir_ = nullptr;
std::map<std::string, Converted>* CoreVideo::results_ = nullptr;

TEST_P(CoreVideo, ConvertsAndTheResultDecodes) {
  const VideoCase& c = GetParam();
  const Converted& x = results_->at(c.name);
  const ConvertResult& r = x.r;
  const fs::path& out = x.out;
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.succeeded) << r.error;

  const VideoInfo v = InspectVideo(out);
  ASSERT_TRUE(v.opened);
  EXPECT_EQ(v.codec, c.codec);
  EXPECT_EQ(v.width, c.width);
  EXPECT_EQ(v.height, c.height);
  EXPECT_EQ(v.decodeErrors, 0);
  EXPECT_GE(v.frames, c.minFrames);
  EXPECT_LE(v.frames, c.maxFrames);
  if (c.pixFmt) {
    EXPECT_EQ(v.pixFmt, c.pixFmt);
  }
  EXPECT_EQ(Inspect(out).audioStreams, c.audioStreams);
  if (c.dup >= 0) {
    EXPECT_EQ(r.dupFrames > 0, c.dup > 0) << r.dupFrames;
  }
  if (c.drop >= 0) {
    EXPECT_EQ(r.dropFrames > 0, c.drop > 0) << r.dropFrames;
  }

  // mediainfo reads the same picture size from the file, GStreamer decodes it.
  const std::string look = MediainfoText(out, "Video;%Width%x%Height%");
  EXPECT_EQ(look, std::to_string(c.width) + "x" + std::to_string(c.height));
  if (HavePrograms({"gst-launch-1.0"})) {
    EXPECT_EQ(x.decodeStatus, 0) << x.decodeText;
  }
}

INSTANTIATE_TEST_SUITE_P(Core, CoreVideo, ::testing::ValuesIn(VideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyFrameCase {
  const char* name;
  const char* forced;  // the force_key_frames argument
  std::vector<double> keyTimes;
};

// The clip's pictures lie 0.04 s apart; the encoder's own key-frame interval
// is longer than the clip, so every key frame after the first is a forced one.
const KeyFrameCase KeyFrameCases[] = {
    {"times", "0.4,0.8", {0.0, 0.4, 0.8}},
    {"expr_time", "expr:gte(t,n_forced*0.4)", {0.0, 0.4, 0.8}},
    {"expr_frame_number", "expr:eq(mod(n,10),0)", {0.0, 0.4, 0.8}},
    {"expr_since_previous_time",
     "expr:isnan(prev_forced_t)+gte(t-prev_forced_t,0.3)",
     {0.0, 0.32, 0.64, 0.96}},
    {"expr_since_previous_frame",
     "expr:isnan(prev_forced_n)+gte(n-prev_forced_n,12)",
     {0.0, 0.48, 0.96}},
};

class CoreVideoKeyFrames : public ::testing::TestWithParam<KeyFrameCase> {};

TEST_P(CoreVideoKeyFrames, ForcedPicturesAreKeyFrames) {
  if (!HavePrograms({"gst-launch-1.0"})) GTEST_SKIP() << "GStreamer is not installed";
  TempDir dir;
  const fs::path out = dir / "keys.avi";
  const ConvertResult r = Convert(
      Clip(), "", out,
      std::string("-c:v mpeg4 -g 1000 -force_key_frames ") + GetParam().forced + " -an -f avi");
  ASSERT_TRUE(r.succeeded) << r.error;
  const std::vector<double> keys = GstKeyFrameTimes(out);
  const std::vector<double>& expected = GetParam().keyTimes;
  ASSERT_EQ(keys.size(), expected.size()) << ::testing::PrintToString(keys);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], expected[i], 0.001) << i;
}

INSTANTIATE_TEST_SUITE_P(Core, CoreVideoKeyFrames, ::testing::ValuesIn(KeyFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CoreVideoKeyFrames, AnExpressionThatDoesNotParseIsRefused) {
  TempDir dir;
  const ConvertResult r = Convert(Clip(), "", dir / "out.avi",
                                  "-c:v mpeg4 -force_key_frames expr:gte(t,,1) -an -f avi");
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find("Invalid force_key_frames expression 'gte(t,,1)'"), std::string::npos)
      << r.error;
}

// A variable-rate source (every third picture of the clip, at its own time)
// becomes a constant-rate AVI: the gaps are filled with repeated pictures.
TEST(CoreVideoRate, VariableRateSourceBecomesConstantRate) {
  TempDir dir;
  const fs::path vfr = dir / "vfr.mkv";
  const ConvertResult picked =
      Convert(Clip(), "", vfr, "-vf select='not(mod(n,3))' -c:v mjpeg -an -f matroska");
  ASSERT_TRUE(picked.succeeded) << picked.error;
  ASSERT_EQ(InspectVideo(vfr).frames, 9);

  const fs::path out = dir / "cfr.avi";
  const ConvertResult r = Convert(vfr, "", out, "-c:v mpeg4 -an -f avi");
  ASSERT_TRUE(r.succeeded) << r.error;
  const VideoInfo v = InspectVideo(out);
  EXPECT_GE(v.frames, 25);
  EXPECT_LE(v.frames, 27);
  EXPECT_GE(r.dupFrames, 16);
  EXPECT_EQ(r.dropFrames, 0);
}

struct TwoPassCase {
  const char* name;
  const char* options;  // without -pass and -passlogfile
  const char* codec;
};

class CoreVideoTwoPass : public ::testing::TestWithParam<TwoPassCase> {};

TEST_P(CoreVideoTwoPass, SecondPassReadsTheFirstPassLog) {
  TempDir dir;
  const std::string prefix = (dir / "stats").string();
  const std::string common =
      std::string(GetParam().options) + " -an -passlogfile \"" + prefix + "\" -f matroska";
  const ConvertResult first = Convert(Clip(), "", dir / "pass1.mkv", "-pass 1 " + common);
  ASSERT_TRUE(first.succeeded) << first.error;
  const fs::path log = prefix + "-0.log";
  ASSERT_TRUE(fs::exists(log));
  EXPECT_GT(fs::file_size(log), 0u);

  const ConvertResult second = Convert(Clip(), "", dir / "pass2.mkv", "-pass 2 " + common);
  ASSERT_TRUE(second.succeeded) << second.error;
  const VideoInfo v = InspectVideo(dir / "pass2.mkv");
  EXPECT_EQ(v.codec, GetParam().codec);
  EXPECT_GE(v.frames, 24);
  EXPECT_TRUE(fs::exists(log));  // kept for further second passes
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreVideoTwoPass,
    ::testing::Values(TwoPassCase{"mpeg4", "-c:v mpeg4 -b:v 300k", "mpeg4"},
                      TwoPassCase{"x264", "-c:v libx264 -preset ultrafast -b:v 300k", "h264"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoreVideoTwoPass, MissingFirstPassLogIsRefused) {
  TempDir dir;
  const ConvertResult r =
      Convert(Clip(), "", dir / "out.avi",
              "-c:v mpeg4 -pass 2 -passlogfile \"" + (dir / "none").string() + "\" -an -f avi");
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find("for pass-2 encoding"), std::string::npos) << r.error;
}

struct RefusalCase {
  const char* name;
  const char* options;
  const char* errorPart;
};

class CoreVideoRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CoreVideoRefusal, FailsWithAClearError) {
  TempDir dir;
  const ConvertResult r = Convert(Clip(), "", dir / "out.mkv", GetParam().options);
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find(GetParam().errorPart), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreVideoRefusal,
    ::testing::Values(
        RefusalCase{"unknown_encoder", "-c:v nosuchvideocodec -an -f matroska", "nosuchvideocodec"},
        RefusalCase{"pixel_format", "-c:v mpeg4 -pix_fmt rgb24 -an -f matroska",
                    "cannot take the pixel format rgb24"},
        RefusalCase{"odd_size", "-c:v libx264 -s 161x121 -an -f matroska", "161x121"},
        RefusalCase{"cut_after_the_end", "-ss 5 -c:v mpeg4 -an -f matroska", "received no data"}),
    [](const auto& info) { return std::string(info.param.name); });

fs::path WriteSrt(const TempDir& dir) {
  const fs::path file = dir / "in.srt";
  std::ofstream(file) << "1\n00:00:00,200 --> 00:00:00,600\nHello there\n\n"
                         "2\n00:00:00,700 --> 00:00:00,900\nSecond line\n\n";
  return file;
}

TEST(CoreSubtitles, SrtBecomesAnAssFile) {
  TempDir dir;
  const fs::path out = dir / "out.ass";
  const ConvertResult r = Convert(WriteSrt(dir), "", out, "-c:s ass -f ass");
  ASSERT_TRUE(r.succeeded) << r.error;
  ASSERT_TRUE(fs::exists(out));
  std::ifstream in(out);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("[Script Info]"), std::string::npos) << text;
  EXPECT_NE(text.find("0:00:00.20,0:00:00.60"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
  EXPECT_NE(text.find("0:00:00.70,0:00:00.90"), std::string::npos) << text;
  EXPECT_NE(text.find("Second line"), std::string::npos) << text;
}

TEST(CoreSubtitles, SrtGoesIntoMatroskaBesideTheVideo) {
  TempDir dir;
  const fs::path out = dir / "out.mkv";
  const ConvertResult r = ConvertInputs({{Clip(), ""}, {WriteSrt(dir), ""}}, out,
                                        "-map 0:v -map 1:s -c:v mjpeg -c:s ass -f matroska");
  ASSERT_TRUE(r.succeeded) << r.error;
  const MediaInfo m = Inspect(out);
  EXPECT_EQ(m.videoStreams, 1);
  EXPECT_EQ(m.subtitleStreams, 1);
  EXPECT_EQ(MediainfoText(out, "Text;%Format%"), "ASS");
  EXPECT_GE(InspectVideo(out).frames, 24);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ShorteningCase {
  const char* name;
  const char* inOptions;
  const char* srt;
  std::vector<const char*> shown;   // "start,end,text" of each dialogue line kept
  std::vector<const char*> absent;  // texts dropped
};

const ShorteningCase ShorteningCases[] = {
    {"overlap_kept_without_the_option",
     "",
     "1\n00:00:00,200 --> 00:00:01,000\nFirst\n\n2\n00:00:00,500 --> 00:00:00,900\nSecond\n\n",
     {"0:00:00.20,0:00:01.00,Default,,0,0,0,,First",
      "0:00:00.50,0:00:00.90,Default,,0,0,0,,Second"},
     {}},
    {"shown_until_the_next_starts",
     "-fix_sub_duration",
     "1\n00:00:00,200 --> 00:00:01,000\nFirst\n\n2\n00:00:00,500 --> 00:00:00,900\nSecond\n\n",
     {"0:00:00.20,0:00:00.50,Default,,0,0,0,,First",
      "0:00:00.50,0:00:00.90,Default,,0,0,0,,Second"},
     {}},
    {"no_overlap_unchanged",
     "-fix_sub_duration",
     "1\n00:00:00,200 --> 00:00:00,400\nFirst\n\n2\n00:00:00,500 --> 00:00:00,900\nSecond\n\n",
     {"0:00:00.20,0:00:00.40,Default,,0,0,0,,First",
      "0:00:00.50,0:00:00.90,Default,,0,0,0,,Second"},
     {}},
    {"same_start_drops_the_first",
     "-fix_sub_duration",
     "1\n00:00:00,200 --> 00:00:01,000\nFirst\n\n2\n00:00:00,200 --> 00:00:00,600\nSecond\n\n",
     {"0:00:00.20,0:00:00.60,Default,,0,0,0,,Second"},
     {"First"}},
};

class CoreSubtitleShortening : public ::testing::TestWithParam<ShorteningCase> {};

TEST_P(CoreSubtitleShortening, EndsEachSubtitleWhereTheNextStarts) {
  const ShorteningCase& c = GetParam();
  TempDir dir;
  const fs::path srt = dir / "in.srt";
  std::ofstream(srt) << c.srt;
  const fs::path out = dir / "out.ass";
  const ConvertResult r = Convert(srt, c.inOptions, out, "-c:s ass -f ass");
  ASSERT_TRUE(r.succeeded) << r.error;
  const std::string text = ReadText(out);
  for (const char* line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << line << text;
  for (const char* gone : c.absent) EXPECT_EQ(text.find(gone), std::string::npos) << gone << text;
}

INSTANTIATE_TEST_SUITE_P(Core, CoreSubtitleShortening, ::testing::ValuesIn(ShorteningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text subtitles cannot become pictures: the encoder refuses each event.
TEST(CoreSubtitles, AnEncoderThatRefusesTheEventsFailsTheRun) {
  TempDir dir;
  const fs::path out = dir / "out.mkv";
  const ConvertResult r = Convert(WriteSrt(dir), "", out, "-c:s dvdsub -f matroska");
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find("Subtitle encoding failed"), std::string::npos) << r.error;
}

// Text subtitles would need fonts to become pictures: the graph is refused
// with the reason, not left waiting for pictures that never come.
TEST(CoreSubtitles, TextSubtitlesAsAVideoFilterInputAreRefused) {
  TempDir dir;
  const ConvertResult r =
      ConvertInputs({{Clip(), ""}, {WriteSrt(dir), ""}}, dir / "out.mkv",
                    "-filter_complex \"[0:v][1:s]overlay\" -c:v mjpeg -an -f matroska");
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.error.find("only picture subtitles can be drawn"), std::string::npos) << r.error;
}

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : sum / double(a.size());
}

// A DVD subtitle (a white box) drawn onto the video by an overlay: GStreamer
// sees the box in the pictures while it is shown and the source picture
// before and after; mediainfo sees every picture and the whole length.
TEST(CoreSubtitles, PictureSubtitlesAreDrawnOntoTheVideoWhileShown) {
  if (!HavePrograms({"gst-launch-1.0"})) GTEST_SKIP() << "GStreamer is not installed";
  TempDir dir;
  const fs::path in = VideoWithPictureSubtitles();
  const fs::path out = dir / "out.mkv";
  const ConvertResult r = Convert(in, "", out,
                                  "-filter_complex \"[0:v][0:s]overlay\" -c:v mjpeg -q:v 2 -an "
                                  "-sn -f matroska");
  ASSERT_TRUE(r.succeeded) << r.error;
  EXPECT_EQ(MediainfoText(out, "Video;%FrameCount%"), "25");
  EXPECT_NEAR(std::stod("0" + MediainfoText(out, "Video;%Duration%")), 1000, 1);

  const SubtitleBox box;
  const auto source = GstGreyRegion(in, 320, 240, box.x, box.y, box.width, box.height);
  const auto result = GstGreyRegion(out, 320, 240, box.x, box.y, box.width, box.height);
  ASSERT_EQ(source.size(), 25u);
  ASSERT_EQ(result.size(), source.size());
  for (size_t n = 0; n < result.size(); ++n) {
    const double t = n * 0.04;
    const bool shown = t >= box.start - 1e-6 && t < box.end - 1e-6;
    const double difference = MeanDifference(result[n], source[n]);
    if (shown)
      EXPECT_GT(difference, 40) << "picture " << n;
    else
      EXPECT_LT(difference, 8) << "picture " << n;
  }
}

}  // namespace
