// Hostile inputs through the transcoding core: every run ends, with what
// could be decoded or with a clear error, and no encoder ever sees a sample
// it may choke on.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "MediaFixtures.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFLoad.h"

using namespace qnbtest;

namespace {

const std::string Head = "-sn -metadata comment=\"Quenbrel - test\" ";

struct OutputCase {
  const char* name;
  const char* options;
  const char* extension;
};

const OutputCase kOutputs[] = {
    {"mp3", "-f mp3 -c:a libmp3lame -b:a 112000 -vn", ".mp3"},
    {"ogg", "-f ogg -c:a libvorbis -b:a 112000 -vn", ".ogg"},
    {"wma", "-f asf -c:a wmav2 -b:a 112000 -vn", ".wma"},
    {"flac", "-f flac -c:a flac -vn", ".flac"},
};

// A FLAC file cut inside a frame: its decoder fails on the last frame while
// it is drained at the end of the input. Each run ends with the part before
// the cut.
class CoreTruncatedFlac : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CoreTruncatedFlac, EndsWithWhatDecoded) {
  if (!HaveMediaTools()) GTEST_SKIP() << "flac missing";
  const fs::path flac = FlacFile({44100, 2, 5.0, 128});
  const auto size = fs::file_size(flac);
  for (const int tenths : {3, 5, 7, 9}) {
    TempDir dir;
    const fs::path out = dir / (std::string("out") + GetParam().extension);
    const fs::path in = CutFile(flac, size * tenths / 10);
    const ConvertResult r = Convert(in, "", out, Head + GetParam().options);
    ASSERT_TRUE(r.ok) << tenths << "/10: " << r.error;
    EXPECT_TRUE(r.succeeded);
    const MediaInfo res = Inspect(out);
    EXPECT_GT(res.Seconds(), 5.0 * tenths / 10 - 1.0) << tenths << "/10";
    EXPECT_LT(res.Seconds(), 5.0 * tenths / 10 + 0.5) << tenths << "/10";
  }
}

INSTANTIATE_TEST_SUITE_P(Core, CoreTruncatedFlac, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A loop step that never reads, decodes or writes anything.
class TIdleSteps : public qnb::TCustomFFmpeg {
 protected:
  int TranscodeStep() override { return 0; }
};

TEST(CoreStall, RunWithoutProgressEndsNamingTheStream) {
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  TempDir dir;
  TIdleSteps task;
  qnb::TFileOptions in, o;
  task.InitFileOptions(in);
  ASSERT_GE(task.OpenInputFile(in, "", ToneWav(1.0).string(), ""), 0) << task.LastErrorText;
  task.FreeFileOptions(in);
  task.InitFileOptions(o);
  ASSERT_GE(
      task.OpenOutputFile(o, Head + kOutputs[0].options, false, (dir / "out.mp3").string(), ""), 0)
      << task.LastErrorText;
  task.FreeFileOptions(o);
  ASSERT_TRUE(task.InitializeTranscode()) << task.LastErrorText;
  std::string error;
  try {
    task.Transcode();
  } catch (const qnb::FFmpegException& e) {
    error = e.what();
  }
  EXPECT_FALSE(task.TranscodeSucceeded);
  EXPECT_EQ(error,
            "Output stream #0:0 (from input stream #0:0) makes no progress; the conversion was "
            "ended");
}

// Reading at the speed of playback waits between packets: that is not a
// stall.
TEST(CoreStall, ReadingAtPlaybackSpeedIsNoStall) {
  TempDir dir;
  const fs::path out = dir / "out.mp3";
  const ConvertResult r = Convert(ToneWav(1.5, 8000, 1), "-re", out, Head + kOutputs[0].options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  EXPECT_NEAR(Inspect(out).Seconds(), 1.5, 0.1);
}

struct GapCase {
  const char* name;
  BrokenKind source;
  const char* inputOptions;
  double seconds;
};

// AMR-NB silence is written as comfort-noise frames that the library's own
// decoder refuses. The preferred decoder takes them; with the library's own
// decoder forced, silence takes the refused frames' place. Either way the
// result is as long as the source.
class CoreDecodeGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(CoreDecodeGap, RefusedPacketsKeepTheTimeline) {
  if (!HaveProgram("sox")) GTEST_SKIP() << "sox missing";
  TempDir dir;
  const fs::path out = dir / "out.mp3";
  const ConvertResult r = Convert(BrokenFile(GetParam().source), GetParam().inputOptions, out,
                                  Head + kOutputs[0].options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  EXPECT_NEAR(Inspect(out).Seconds(), GetParam().seconds, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreDecodeGap,
                         ::testing::Values(GapCase{"silence", BrokenKind::SilentAmrNb, "", 10.0},
                                           GapCase{"silence_own_decoder", BrokenKind::SilentAmrNb,
                                                   "-c:a amrnb", 10.0},
                                           GapCase{"pauses", BrokenKind::AmrNbWithPauses, "", 8.0},
                                           GapCase{"pauses_own_decoder",
                                                   BrokenKind::AmrNbWithPauses, "-c:a amrnb", 8.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncoderCase {
  const char* name;
  const char* options;
  const char* extension;
  bool lossless;  // decodes to exactly what the encoder got
};

// NaN, infinite and huge float samples: one encoder library aborts the
// process on them, others fail or pass them on. Every one gets finite
// samples within full scale.
class CoreNonFinite : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(CoreNonFinite, SamplesReachTheEncoderFiniteAndInRange) {
  TempDir dir;
  const fs::path out = dir / (std::string("out") + GetParam().extension);
  const ConvertResult r =
      Convert(BrokenFile(BrokenKind::NonFiniteWav), "", out, Head + GetParam().options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.succeeded);
  const MediaInfo res = Inspect(out);
  EXPECT_NEAR(res.Seconds(), 1.0, 0.1);
  EXPECT_EQ(res.nonFinite, 0);
  // Lossy codecs ring a little around the clamped spikes.
  EXPECT_LE(res.peak, GetParam().lossless ? 1.0 : 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreNonFinite,
    ::testing::Values(
        EncoderCase{"mp3", "-f mp3 -c:a libmp3lame -b:a 112000 -vn", ".mp3", false},
        EncoderCase{"ogg", "-f ogg -c:a libvorbis -b:a 112000 -vn", ".ogg", false},
        EncoderCase{"aac", "-f adts -c:a aac -astrict experimental -b:a 112000 -vn", ".aac", false},
        EncoderCase{"wma", "-f asf -c:a wmav2 -b:a 112000 -vn", ".wma", false},
        EncoderCase{"amr", "-f amr -c:a libopencore_amrnb -b:a 12200 -ac 1 -ar 8000 -vn", ".amr",
                    false},
        EncoderCase{"float_wav", "-f wav -c:a pcm_f32le -vn", ".wav", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

std::uint64_t Be(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// The creation date in the header, in seconds since 1970; -1 when not found.
std::int64_t AsfCreationDate(const std::string& b) {
  // The file properties object: GUID, size, file GUID, file size, then the date.
  const std::string guid("\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16);
  const auto at = b.find(guid);
  if (at == std::string::npos) return -1;
  const std::uint64_t filetime = Le(b, at + 48, 8);  // 100 ns since 1601
  return std::int64_t(filetime / 10'000'000) - 11'644'473'600;
}

std::int64_t MovCreationDate(const std::string& b) {
  const auto at = b.find("mvhd");
  if (at == std::string::npos) return -1;
  const bool wide = b.at(at + 4) == 1;
  const std::uint64_t since1904 = Be(b, at + 8, wide ? 8 : 4);
  return std::int64_t(since1904) - 2'082'844'800;
}

// Containers whose header holds a creation date get the time of writing,
// not the clock's zero.
TEST(CoreWrite, ContainersWithADateGetTheTimeOfWriting) {
  TempDir dir;
  const std::int64_t now = std::int64_t(std::time(nullptr));
  const ConvertResult wma =
      Convert(ToneWav(1.0), "", dir / "out.wma", Head + "-f asf -c:a wmav2 -b:a 96000 -vn");
  ASSERT_TRUE(wma.ok) << wma.error;
  EXPECT_NEAR(double(AsfCreationDate(Bytes(dir / "out.wma"))), double(now), 120.0);
  const ConvertResult m4a = Convert(ToneWav(1.0), "", dir / "out.m4a",
                                    Head + "-f ipod -c:a aac -astrict experimental -b:a 96000 -vn");
  ASSERT_TRUE(m4a.ok) << m4a.error;
  EXPECT_NEAR(double(MovCreationDate(Bytes(dir / "out.m4a"))), double(now), 120.0);
}

// A full disk says so, not that a trailer could not be written.
TEST(CoreWrite, FullDiskIsNamed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const OutputCase& o : kOutputs) {
    const ConvertResult r = Convert(ToneWav(2.0), "", "/dev/full", Head + o.options);
    EXPECT_FALSE(r.ok) << o.name;
    EXPECT_EQ(r.error, "Cannot write the result: No space left on device") << o.name;
  }
}

// An encoder that will not open says which value it refused.
TEST(CoreWrite, RefusedEncoderSettingsAreNamed) {
  const struct {
    const char* options;
    const char* error;
  } cases[] = {
      {"-f mp3 -c:a libmp3lame -b:a 112000 -ar 7000 -vn",
       "The libmp3lame encoder refused the sampling rate 7000 Hz (Specified sample rate 7000 is "
       "not supported)"},
      {"-f asf -c:a wmav2 -b:a 112000 -ar 96000 -vn",
       "The wmav2 encoder refused 96000 Hz, 2 channels, 112 kbit/s (sample rate is too high: "
       "96000 > 48kHz)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const ConvertResult r = Convert(ToneWav(1.0), "", dir / "out.bin", Head + c.options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
