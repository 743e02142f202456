// The encoder component's taps on a conversion: the video hooks (a bitmap the
// handler may edit), the frame hooks, the -vhook plug-ins, the preview
// pictures and the audio input hook. Pictures of the results are read by
// GStreamer, samples by sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "media/base/FFLog.h"
#include "media/component/FFEncode.h"
#include "media/loader/FFHeaders.h"

using namespace qnbtest;

namespace {

const char* const MjpegOut = "-c:v mjpeg -q:v 2 -an -f matroska";

// A one-second 320x240 25 fps clip whose luma runs (x + y + 3n) mod 256.
fs::path Clip() { return VideoFile(VideoContainer::Mkv, false, 1.0); }

struct Box {
  int x, y, width, height;
};
// The box the tests paint or invert, on 16-pixel block edges; the look
// inside stays clear of its border, the look outside is far from it.
constexpr Box Painted{96, 64, 128, 96};
constexpr Box Inside{112, 80, 96, 64};
constexpr Box Outside{16, 176, 64, 48};

// The error lines of the component's log while it lives.
class ErrorLog {
 public:
  ErrorLog() {
    qnb::GetLogger().SetOnLog([this](const void*, int, qnb::TLogLevel level, const std::string& t) {
      std::lock_guard lock(mutex_);
      if (level <= qnb::llError) lines_.push_back(t);
    });
  }
  ~ErrorLog() { qnb::GetLogger().SetOnLog(nullptr); }
  bool Has(const std::string& part) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// An encoder that runs one task on this thread.
struct HookRun {
  HookRun() {
    EXPECT_TRUE(enc.LoadLibraries(""));
    enc.SetOnTerminate([this](qnb::TCustomEncoder*, const qnb::TTerminateInfo& info) {
      if (info.TaskIndex >= 0) end = info;
    });
  }
  // SetOutput's result (AddTask's when that failed).
  int Add(const fs::path& in, const fs::path& out, qnb::TOutputOptions output) {
    const int t = enc.AddTask(in.string());
    if (t < 0) return t;
    return enc.SetOutput(t, out.string(), &output);
  }
  int Add(const fs::path& in, const fs::path& out, const std::string& options) {
    qnb::TOutputOptions output;
    output.Options = options;
    return Add(in, out, output);
  }
  bool Run() {
    enc.StartTask(0);
    enc.Stop(true);
    return end.Succeeded;
  }
  qnb::TFFEncoder enc;
  qnb::TTerminateInfo end;
};

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : sum / double(a.size());
}

// The mean difference of a region of every picture of two results.
std::vector<double> RegionDifferences(const fs::path& a, const fs::path& b, const Box& r) {
  const auto left = GstGreyRegion(a, 320, 240, r.x, r.y, r.width, r.height);
  const auto right = GstGreyRegion(b, 320, 240, r.x, r.y, r.width, r.height);
  EXPECT_EQ(left.size(), 25u);
  EXPECT_EQ(right.size(), left.size());
  std::vector<double> differences;
  for (size_t n = 0; n < left.size() && n < right.size(); ++n)
    differences.push_back(MeanDifference(left[n], right[n]));
  return differences;
}

void ExpectChangedOnlyInTheBox(const fs::path& result, const fs::path& plain) {
  for (double d : RegionDifferences(result, plain, Inside)) EXPECT_GT(d, 40);
  for (double d : RegionDifferences(result, plain, Outside)) EXPECT_LT(d, 2);
}

void ExpectSame(const fs::path& result, const fs::path& plain) {
  for (double d : RegionDifferences(result, plain, Inside)) EXPECT_LT(d, 2);
}

fs::path PlainConversion(const TempDir& dir) {
  const fs::path out = dir / "plain.mkv";
  HookRun run;
  EXPECT_EQ(run.Add(Clip(), out, MjpegOut), 0) << run.enc.LastError;
  EXPECT_TRUE(run.Run()) << run.end.ErrorMessage;
  return out;
}

void PaintWhite(const qnb::TBitmap& b) {
  const int bytes = b.BitsPerPixel / 8;
  for (int y = Painted.y; y < Painted.y + Painted.height; ++y)
    std::memset(b.Pixels + y * b.BytesPerRow + Painted.x * bytes, 0xFF, Painted.width * bytes);
}

#ifdef QNB_INVERT_BOX
std::string InvertBoxOption() {
  return std::string("-vhook \"") + QNB_INVERT_BOX + "|" + std::to_string(Painted.x) + "|" +
         std::to_string(Painted.y) + "|" + std::to_string(Painted.width) + "|" +
         std::to_string(Painted.height) + "\"";
}
#endif

}  // namespace

// Converts the clip with an output hook that may paint a box and then sets
// update as asked.
fs::path HookedConversion(const fs::path& out, bool paint, bool update) {
  HookRun run;
  int calls = 0;
  run.enc.SetOnVideoOutputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
    ++calls;
    EXPECT_EQ(info->Bitmap.Width, 320);
    EXPECT_EQ(info->Bitmap.Height, 240);
    EXPECT_EQ(info->Bitmap.BitsPerPixel, 32);
    EXPECT_TRUE(info->Update);
    if (paint) PaintWhite(info->Bitmap);
    info->Update = update;
  });
  qnb::TOutputOptions output;
  output.Options = std::string(MjpegOut) + " -videooutputhook";
  output.VideoOutputHook = true;
  EXPECT_EQ(run.Add(Clip(), out, output), 0) << run.enc.LastError;
  EXPECT_TRUE(run.Run()) << run.end.ErrorMessage;
  EXPECT_EQ(calls, 25);
  return out;
}

// An output hook that paints a box changes the result there when it leaves
// update set, and changes nothing when it clears it. (A bitmap put back
// unchanged differs a little from the source where its colours lie outside
// RGB, so the painted result is compared with such a one.)
TEST(EncoderHooks, VideoOutputHookEditsThePictureOnlyWithUpdate) {
  if (!HavePrograms({"gst-launch-1.0"})) GTEST_SKIP() << "GStreamer is not installed";
  TempDir dir;
  const fs::path roundTrip = HookedConversion(dir / "round.mkv", false, true);
  const fs::path painted = HookedConversion(dir / "painted.mkv", true, true);
  ExpectChangedOnlyInTheBox(painted, roundTrip);
  const fs::path kept = HookedConversion(dir / "kept.mkv", true, false);
  ExpectSame(kept, PlainConversion(dir));
}

// A hook that asks to stop is never called again; one that throws is logged
// and the run still succeeds.
TEST(EncoderHooks, StopEndsTheCallsAndAnExceptionNeverEndsTheRun) {
  TempDir dir;
  ErrorLog log;
  HookRun run;
  int inputCalls = 0, outputCalls = 0;
  run.enc.SetOnVideoInputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
    ++inputCalls;
    info->StopHook = true;
  });
  run.enc.SetOnVideoOutputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
    ++outputCalls;
    if (info->PTS >= 200000) throw std::runtime_error("painting failed");
  });
  qnb::TOutputOptions output;
  output.Options = MjpegOut;
  output.VideoInputHook = output.VideoOutputHook = true;
  ASSERT_EQ(run.Add(Clip(), dir / "out.mkv", output), 0) << run.enc.LastError;
  EXPECT_TRUE(run.Run()) << run.end.ErrorMessage;
  EXPECT_EQ(inputCalls, 1);
  EXPECT_EQ(outputCalls, 25);
  EXPECT_TRUE(log.Has("Error occurs VideoHook event: painting failed"));
}

// Frame hooks see the library's pictures themselves, with their shape and
// a time that grows; 24 bits per pixel gives the video hooks BGR bitmaps.
TEST(EncoderHooks, FrameHooksSeeEveryPictureAndBitmapsTakeTheDepthAskedFor) {
  TempDir dir;
  HookRun run;
  std::vector<std::int64_t> inputTimes;
  int outputCalls = 0, depth = 0;
  run.enc.SetOnFrameInputHook([&](qnb::TCustomEncoder*, qnb::PFrameHookInfo info) {
    EXPECT_NE(info->Picture, nullptr);
    EXPECT_EQ(info->Width, 320);
    EXPECT_EQ(info->Height, 240);
    EXPECT_GE(info->PixelFormat, 0);
    inputTimes.push_back(info->PTS);
  });
  run.enc.SetOnFrameOutputHook([&](qnb::TCustomEncoder*, qnb::PFrameHookInfo) { ++outputCalls; });
  run.enc.SetOnVideoOutputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
    depth = info->Bitmap.BitsPerPixel;
    EXPECT_EQ(info->Bitmap.BytesPerRow, 320 * 3);
  });
  qnb::TOutputOptions output;
  output.Options = MjpegOut;
  output.FrameInputHook = output.FrameOutputHook = output.VideoOutputHook = true;
  output.HookBitsPerPixel = 24;
  ASSERT_EQ(run.Add(Clip(), dir / "out.mkv", output), 0) << run.enc.LastError;
  ASSERT_TRUE(run.Run()) << run.end.ErrorMessage;
  ASSERT_EQ(inputTimes.size(), 25u);
  EXPECT_EQ(inputTimes.front(), 0);
  EXPECT_NEAR(double(inputTimes.back()), 960000, 1000);
  EXPECT_EQ(outputCalls, 25);
  EXPECT_EQ(depth, 24);
}

namespace {

// The clip painted with rows one line high, black and white, that swap on
// every picture: what interlaced motion looks like, and what deinterlacing
// turns into even pictures.
fs::path StripedClip(const fs::path& out) {
  HookRun run;
  int n = 0;
  run.enc.SetOnVideoOutputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
    const qnb::TBitmap& b = info->Bitmap;
    for (int y = 0; y < b.Height; ++y)
      std::memset(b.Pixels + y * b.BytesPerRow, (y + n) % 2 ? 0 : 0xFF, b.BytesPerRow);
    ++n;
  });
  qnb::TOutputOptions output;
  output.Options = MjpegOut;
  output.VideoOutputHook = true;
  EXPECT_EQ(run.Add(Clip(), out, output), 0) << run.enc.LastError;
  EXPECT_TRUE(run.Run()) << run.end.ErrorMessage;
  return out;
}

// The mean difference between neighbouring rows of a 24-bit bitmap.
double RowContrast(const qnb::TBitmap& b) {
  double sum = 0;
  for (int y = 0; y + 1 < b.Height; ++y)
    for (int x = 0; x < b.Width * 3; ++x)
      sum += std::abs(int(b.Pixels[y * b.BytesPerRow + x]) -
                      int(b.Pixels[(y + 1) * b.BytesPerRow + x]));
  return sum / (double(b.Height - 1) * b.Width * 3);
}

}  // namespace

// With -deinterlace the input hooks see every picture deinterlaced, as the
// filters get it; without, as decoded. (The first and last pictures lack a
// neighbour to deinterlace from and are left out of the look.)
TEST(EncoderHooks, InputHooksSeeThePicturesDeinterlaced) {
  TempDir dir;
  const fs::path striped = StripedClip(dir / "striped.mkv");
  for (const bool deinterlace : {false, true}) {
    SCOPED_TRACE(deinterlace ? "deinterlaced" : "as decoded");
    HookRun run;
    std::vector<double> contrasts;
    run.enc.SetOnVideoInputHook([&](qnb::TCustomEncoder*, qnb::PHookInfo info) {
      contrasts.push_back(RowContrast(info->Bitmap));
    });
    qnb::TOutputOptions output;
    output.Options = std::string(MjpegOut) + (deinterlace ? " -deinterlace" : "");
    output.VideoInputHook = true;
    output.HookBitsPerPixel = 24;
    ASSERT_EQ(run.Add(striped, dir / "out.mkv", output), 0) << run.enc.LastError;
    ASSERT_TRUE(run.Run()) << run.end.ErrorMessage;
    ASSERT_EQ(contrasts.size(), 25u);
    for (size_t n = 1; n + 1 < contrasts.size(); ++n) {
      if (deinterlace)
        EXPECT_LT(contrasts[n], 40) << "picture " << n;
      else
        EXPECT_GT(contrasts[n], 150) << "picture " << n;
    }
  }
}

TEST(EncoderHooks, BitmapDepthsOutsideTheListAreRefused) {
  TempDir dir;
  HookRun run;
  qnb::TOutputOptions output;
  output.Options = MjpegOut;
  output.HookBitsPerPixel = 12;
  EXPECT_LT(run.Add(Clip(), dir / "out.mkv", output), 0);
  EXPECT_NE(run.enc.LastError.find("Invalid HookBitsPerPixel 12"), std::string::npos);
  HookRun option;
  EXPECT_LT(option.Add(Clip(), dir / "out2.mkv", std::string(MjpegOut) + " -VideoHookBitsPixel 7"),
            0);
  EXPECT_NE(option.enc.LastError.find("VideoHookBitsPixel"), std::string::npos)
      << option.enc.LastError;
}

// A job without video takes the option and converts as it would without it.
TEST(EncoderHooks, HookBitsOptionNeverFailsAnAudioJob) {
  TempDir dir;
  HookRun run;
  ASSERT_EQ(run.Add(ToneWav(0.5), dir / "out.mp3",
                    "-f mp3 -c:a libmp3lame -b:a 64000 -vn -VideoHookBitsPixel 24"),
            0)
      << run.enc.LastError;
  EXPECT_TRUE(run.Run()) << run.end.ErrorMessage;
}

struct CopyRefusal {
  const char* name;
  const char* options;
  bool qnb::TOutputOptions::*hook;
  const char* text;
};

class EncoderHookCopy : public ::testing::TestWithParam<CopyRefusal> {};

// Copied streams are never decoded, so a hook on them is refused.
TEST_P(EncoderHookCopy, CopyWithAHookIsRefused) {
  const CopyRefusal& c = GetParam();
  TempDir dir;
  HookRun run;
  qnb::TOutputOptions output;
  output.Options = c.options;
  output.*c.hook = true;
  const fs::path in = VideoFile(VideoContainer::Mkv, true, 0.5);
  const int r = run.Add(in, dir / "out.mkv", output);
  if (r >= 0) {
    EXPECT_FALSE(run.Run());
  }
  const std::string reason = r < 0 ? run.enc.LastError : run.end.ErrorMessage;
  EXPECT_NE(reason.find(c.text), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EncoderHookCopy,
    ::testing::Values(
        CopyRefusal{"audio_input", "-c:a copy -vn -f matroska",
                    &qnb::TOutputOptions::AudioInputHook,
                    "-acodec copy and AudioHook are incompatible (frames are not decoded)"},
        CopyRefusal{"video_input", "-c:v copy -an -f matroska",
                    &qnb::TOutputOptions::VideoInputHook,
                    "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        CopyRefusal{"video_output", "-c:v copy -an -f matroska",
                    &qnb::TOutputOptions::VideoOutputHook,
                    "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        CopyRefusal{"frame_input", "-c:v copy -an -f matroska",
                    &qnb::TOutputOptions::FrameInputHook,
                    "-vcodec copy and FrameHook are incompatible (frames are not decoded)"},
        CopyRefusal{"frame_output", "-c:v copy -an -f matroska",
                    &qnb::TOutputOptions::FrameOutputHook,
                    "-vcodec copy and FrameHook are incompatible (frames are not decoded)"}),
    [](const auto& info) { return std::string(info.param.name); });

// An audio input hook that zeroes the decoded samples makes a silent result.
TEST(EncoderHooks, AudioInputHookZeroingTheSamplesGivesSilence) {
  if (!HavePrograms({"sox"})) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  HookRun run;
  int calls = 0;
  run.enc.SetOnAudioInputHook(
      [&](qnb::TCustomEncoder*, int, std::int64_t, void* frame, int size, int, int, int) {
        auto* f = static_cast<AVFrame*>(frame);
        ++calls;
        for (int i = 0; i < AV_NUM_DATA_POINTERS && f->data[i]; ++i)
          std::memset(f->data[i], 0, std::max(size, f->linesize[0]));
      });
  qnb::TOutputOptions output;
  output.Options = "-f wav -c:a pcm_s16le -vn -audioinputhook";
  output.AudioInputHook = true;
  const fs::path out = dir / "out.wav";
  ASSERT_EQ(run.Add(ToneWav(0.5), out, output), 0) << run.enc.LastError;
  ASSERT_TRUE(run.Run()) << run.end.ErrorMessage;
  EXPECT_GT(calls, 0);
  const std::vector<char> pcm = PcmBytes(out, 16);
  ASSERT_GE(pcm.size(), 44100u * 2 * 2 / 2 - 4096);
  EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), std::ptrdiff_t(pcm.size()));
}

// Preview pictures come at most once per interval: over a clip read at its
// own pace, far fewer than its pictures, yet several.
TEST(EncoderHooks, PreviewBitmapsArriveAtTheInterval) {
  TempDir dir;
  HookRun run;
  run.enc.SetPreviewBitmap(true);
  run.enc.SetPreviewInterval(200);
  std::vector<std::int64_t> times;
  run.enc.SetOnPreviewBitmap([&](qnb::TCustomEncoder*, const qnb::TPreviewInfo& info) {
    EXPECT_EQ(info.TaskIndex, 0);
    EXPECT_EQ(info.Bitmap.Width, 320);
    EXPECT_EQ(info.Bitmap.Height, 240);
    EXPECT_NE(info.Bitmap.Pixels, nullptr);
    times.push_back(info.PTS);
  });
  const fs::path in = VideoFile(VideoContainer::Mkv, false, 2.0);
  qnb::TInputOptions input;
  input.Options = "-re";
  const int t = run.enc.AddTask(in.string(), &input);
  ASSERT_EQ(t, 0) << run.enc.LastError;
  qnb::TOutputOptions output;
  output.Options = MjpegOut;
  ASSERT_EQ(run.enc.SetOutput(t, (dir / "out.mkv").string(), &output), 0);
  ASSERT_TRUE(run.Run()) << run.end.ErrorMessage;
  // Two seconds at 200 ms: about ten of the fifty pictures.
  EXPECT_GE(times.size(), 4u);
  EXPECT_LE(times.size(), 25u);
  EXPECT_EQ(times.front(), 0);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
}

#ifdef QNB_INVERT_BOX
// The example plug-in inverts its box in every picture and nothing else.
TEST(EncoderHooks, PluginChangesItsBoxOnly) {
  if (!HavePrograms({"gst-launch-1.0"})) GTEST_SKIP() << "GStreamer is not installed";
  TempDir dir;
  const fs::path plain = PlainConversion(dir);
  const fs::path out = dir / "hooked.mkv";
  HookRun run;
  ASSERT_EQ(run.Add(Clip(), out, std::string(MjpegOut) + " " + InvertBoxOption()), 0)
      << run.enc.LastError;
  ASSERT_TRUE(run.Run()) << run.end.ErrorMessage;
  ExpectChangedOnlyInTheBox(out, plain);
}

struct PluginRefusal {
  const char* name;
  std::string vhook;
  const char* logged;  // empty: nothing particular
};

class EncoderHookPlugin : public ::testing::TestWithParam<PluginRefusal> {};

// A plug-in that cannot be used ends the option parsing with its reason.
TEST_P(EncoderHookPlugin, RefusedWithItsMessage) {
  const PluginRefusal& c = GetParam();
  TempDir dir;
  ErrorLog log;
  HookRun run;
  const std::string options = std::string(MjpegOut) + " -vhook \"" + c.vhook + "\"";
  EXPECT_LT(run.Add(Clip(), dir / "out.mkv", options), 0);
  EXPECT_NE(run.enc.LastError.find("Failed to add video hook function: "), std::string::npos)
      << run.enc.LastError;
  EXPECT_TRUE(log.Has(c.logged)) << c.logged;
}

std::string ManyWords() {
  std::string text = QNB_INVERT_BOX;
  for (int i = 0; i < 64; ++i) text += "|1";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderHookPlugin,
    ::testing::Values(
        PluginRefusal{"missing_library", "/nonexistent/libnothing.so", "libnothing.so"},
        PluginRefusal{"no_process", "libm.so.6", "Failed to find Process entrypoint in libm.so.6"},
        PluginRefusal{"configure_fails", std::string(QNB_INVERT_BOX) + "|not|numbers",
                      "Failed to Configure"},
        PluginRefusal{"too_many_words", ManyWords(), "more than 64 words"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif
