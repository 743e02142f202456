// Real files added to a fresh engine probe to the values they were made with;
// broken files end as errors with a reason, never a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FakeEncoderPort.h"
#include "MediaFixtures.h"
#include "engine/ComprEngine.h"
#include "engine/DecoderProbe.h"
#include "engine/SourceProbe.h"
#include "media/loader/FFLoad.h"

using namespace qnbtest;

namespace {

// The encoder double with the real probe decoder.
class RealProbePort : public FakeEncoderPort {
 public:
  qnb::TProbePort& Probe() override { return realProbe_; }
  std::unique_ptr<qnb::TProbePort> NewProbe() override {
    return std::make_unique<qnb::TOwnDecoderProbe>();
  }

 private:
  qnb::TFFDecoder decoder_;
  qnb::TDecoderProbe realProbe_{decoder_};
};

class RealProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) << qnb::FFLoader().LastLoadError();
  }
  void SetUp() override {
    if (!HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  }

  // Adds the file to a fresh engine under the name given and returns its job.
  qnb::TFileItem AddToFreshEngine(const fs::path& file, const std::string& asName = {}) {
    fs::path path = file;
    if (!asName.empty()) {
      path = dir / asName;
      fs::copy_file(file, path, fs::copy_options::overwrite_existing);
    }
    qnb::TComprEngine engine("/opt/quenbrel/", std::make_unique<RealProbePort>());
    engine.AddFile(path.string());
    const qnb::TEngineSnapshot s = engine.Snapshot();
    EXPECT_EQ(s.Jobs.size(), 1u);
    return s.Jobs.empty() ? qnb::TFileItem{} : s.Jobs[0];
  }

  TempDir dir;
};

struct Expected {
  const char* label;
  std::function<fs::path()> make;
  const char* asName;  // copied under this name first when not empty
  const char* format;
  const char* codec;
  AudioShape shape;
  int kbps;  // kNotChecked: rate control decides; kAverage: size over playing time
};

constexpr int kNotChecked = -1;
// The container states only a nominal rate, or none: the average counts.
constexpr int kAverage = -2;

std::string HhMmSs(double seconds) {
  const int s = int(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

}  // namespace

TEST_F(RealProbeTest, EachFixtureGivesTheFieldsItWasMadeWith) {
  const AudioShape st{44100, 2, 1.5, 128}, mono{22050, 1, 2.5, 64}, six{48000, 6, 1.0, 256};
  const AudioShape amr{8000, 1, 2.0, 12}, hi{96000, 2, 0.6, 0}, w8{8000, 1, 0.4, 0};
  const Expected cases[] = {
      {"wav8",
       [&] {
         return WavFile({8000, 1, 8, 0.4});
       },
       "", "WAV", "PCM_U8", w8, 64},
      {"wav16",
       [&] {
         return WavFile({44100, 2, 16, 1.5});
       },
       "", "WAV", "PCM_S16LE", st, 1411},
      {"wav24",
       [&] {
         return WavFile({96000, 2, 24, 0.6});
       },
       "", "WAV", "PCM_S24LE", hi, 4608},
      {"wav6",
       [&] {
         return WavFile({48000, 6, 16, 1.0});
       },
       "", "WAV", "PCM_S16LE", six, 4608},
      {"mp3cbr", [&] { return Mp3File(mono); }, "", "MP3", "MP3FLOAT", mono, 64},
      {"mp3vbr", [&] { return Mp3File(st, true); }, "", "MP3", "MP3FLOAT", st, -1},
      {"ogg", [&] { return OggFile(st); }, "", "OGG", "VORBIS", st, kAverage},
      {"flac", [&] { return FlacFile(six); }, "", "FLAC", "FLAC", six, kAverage},
      {"adts", [&] { return LibAudioFile(LibAudioFormat::AacAdts, st); }, "", "AAC", "AAC", st, -1},
      {"m4a", [&] { return LibAudioFile(LibAudioFormat::AacM4a, mono); }, "song.m4a", "M4A", "AAC",
       mono, -1},
      {"amr", [&] { return LibAudioFile(LibAudioFormat::AmrNb, amr); }, "", "AMR", "AMRNB", amr,
       kAverage},
      {"mkv", [&] { return LibAudioFile(LibAudioFormat::MkvVorbis, st); }, "song.mkv", "MATROSKA",
       "VORBIS", st, -1},
      {"webm", [&] { return LibAudioFile(LibAudioFormat::WebmVorbis, st); }, "song.webm", "WEBM",
       "VORBIS", st, -1},
      {"wma", [&] { return LibAudioFile(LibAudioFormat::WmaAsf, st); }, "", "WMA", "WMAV2", st,
       128},
      {"mp4", [&] { return VideoFile(VideoContainer::Mp4, true, 1.5, st); }, "clip.mp4", "MP4",
       "AAC", st, -1},
      {"avi", [&] { return VideoFile(VideoContainer::Avi, true, 1.5, st); }, "", "AVI", "MP3FLOAT",
       st, 128},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = c.make();
    const qnb::TFileItem job = AddToFreshEngine(file, c.asName);
    EXPECT_EQ(job.State, qnb::jsOpen) << job.Comment;
    EXPECT_TRUE(job.Probed);
    EXPECT_EQ(job.Comment, "");
    EXPECT_EQ(job.SourceSize, std::int64_t(fs::file_size(file)));
    EXPECT_EQ(job.FormatName, c.format);
    EXPECT_EQ(job.AudioCodecName, c.codec);
    EXPECT_EQ(job.Channels, c.shape.channels);
    EXPECT_EQ(job.SampleRate, c.shape.sampleRate);
    if (c.kbps == kAverage) {
      EXPECT_EQ(job.AudioKbps, qnb::DivideHalfEven(job.SourceSize * 8, job.DurationMs));
    } else if (c.kbps != kNotChecked) {
      EXPECT_EQ(job.AudioKbps, c.kbps);
    }
    // Encoders pad to whole frames, and MP3 adds its encoder delay.
    EXPECT_NEAR(job.DurationMs, c.shape.seconds * 1000, 120);
    EXPECT_EQ(job.DurationSec, std::lround(job.DurationMs / 1000.0));
    EXPECT_EQ(job.DurationText.size(), 8u);
  }
}

// The fields the recipe reads for FLAC's depth and for keeping the cover.
TEST_F(RealProbeTest, DepthAudioStreamAndCoverPicture) {
  const AudioShape st{44100, 2, 1.0, 128};
  const struct {
    const char* label;
    std::function<fs::path()> make;
    int bits, audio, picture;
  } cases[] = {
      {"wav24",
       [] {
         return WavFile({48000, 2, 24, 0.5});
       },
       24, 0, -1},
      {"flac", [&] { return FlacFile(st); }, 16, 0, -1},
      {"mp3", [&] { return Mp3File(st); }, 0, 0, -1},
      {"mp3 with a cover", [&] { return Mp3WithCoverFile(st); }, 0, 0, 1},
      {"mp4 video", [&] { return VideoFile(VideoContainer::Mp4, true, 1.0, st); }, 0, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const qnb::TFileItem job = AddToFreshEngine(c.make());
    EXPECT_EQ(job.BitsPerSample, c.bits);
    EXPECT_EQ(job.AudioStream, c.audio);
    EXPECT_EQ(job.PictureStream, c.picture);
  }
}

// Codec probing reads only the first packets of a stream: MP3 behind a
// header that calls it 16-bit PCM is still found there.
// At the highest bit rate a frame is largest: the fewest frames in the
// packets the probe looks at.
TEST_F(RealProbeTest, CompressedSoundBehindAPcmWavHeaderIsRecognised) {
  const auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::string fmt = le(1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
  for (const int kbps : {128, 320}) {
    std::ifstream in(Mp3File({44100, 2, 2.0, kbps}), std::ios::binary);
    const std::string mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path wav = dir / ("mp3-as-pcm-" + std::to_string(kbps) + ".wav");
    std::ofstream(wav, std::ios::binary)
        << "RIFF" << le(std::uint32_t(4 + 8 + fmt.size() + 8 + mp3.size()), 4) << "WAVEfmt "
        << le(std::uint32_t(fmt.size()), 4) << fmt << "data" << le(std::uint32_t(mp3.size()), 4)
        << mp3;
    const qnb::TFileItem job = AddToFreshEngine(wav);
    EXPECT_EQ(job.FormatName, "WAV") << kbps;
    EXPECT_EQ(job.AudioCodecName, "MP3FLOAT") << kbps;
  }
}

TEST_F(RealProbeTest, ExactDurationsRoundToMillisecondsAndSeconds) {
  const struct {
    double seconds;
    int ms;
    int sec;
    const char* text;
  } cases[] = {
      {0.4, 400, 0, "00:00:00"}, {90.6, 90600, 91, "00:01:30"}, {2.5, 2500, 2, "00:00:02"}};
  for (const auto& c : cases) {
    const qnb::TFileItem job = AddToFreshEngine(WavFile({8000, 1, 8, c.seconds}));
    EXPECT_EQ(job.DurationMs, c.ms);
    EXPECT_EQ(job.DurationSec, c.sec);
    EXPECT_EQ(job.DurationText, c.text);
    EXPECT_EQ(job.DurationText, HhMmSs(c.seconds));
  }
}

TEST_F(RealProbeTest, VideoWithoutSoundIsRefusedWithItsDurationAndSize) {
  const fs::path file = VideoFile(VideoContainer::Avi, false, 2.0);
  const qnb::TFileItem job = AddToFreshEngine(file);
  EXPECT_EQ(job.State, qnb::jsError);
  EXPECT_EQ(job.Comment, "No audio data");
  EXPECT_EQ(job.AudioCodecName, "No audio data");
  EXPECT_FALSE(job.Probed);
  EXPECT_EQ(job.FormatName, "AVI");
  EXPECT_EQ(job.SourceSize, std::int64_t(fs::file_size(file)));
  EXPECT_NEAR(job.DurationMs, 2000, 60);
  EXPECT_EQ(job.DurationText, "00:00:02");
}

TEST_F(RealProbeTest, UnreadableFilesEndAsErrorsWithTheReason) {
  const struct {
    BrokenKind kind;
    const char* reason;
  } cases[] = {
      {BrokenKind::EmptyMp3, "the file is empty."},
      {BrokenKind::TextAsWav, "Invalid data found when processing input"},
      {BrokenKind::TruncatedHeader, "Invalid data found when processing input"},
  };
  for (const auto& c : cases) {
    const fs::path file = BrokenFile(c.kind);
    SCOPED_TRACE(file.filename().string());
    const qnb::TFileItem job = AddToFreshEngine(file);
    EXPECT_EQ(job.State, qnb::jsError);
    EXPECT_EQ(job.Comment.rfind("File load error: ", 0), 0u) << job.Comment;
    EXPECT_NE(job.Comment.find(c.reason), std::string::npos) << job.Comment;
    EXPECT_FALSE(job.Probed);
    EXPECT_EQ(job.SourceSize, 0);
    EXPECT_EQ(job.FormatName, "");
  }
}

// Where the container's duration is an estimate (a VBR MP3 without its
// frame count, AMR with comfort-noise frames) or counts one link of a
// chained Ogg file, the probe measures the playing time.
TEST_F(RealProbeTest, EstimatedDurationsAreMeasured) {
  const struct {
    BrokenKind kind;
    bool needsSox;
    int ms;
  } cases[] = {
      {BrokenKind::ChainedOgg, false, 2500},
      {BrokenKind::Mp3WithoutFrameCount, false, 10000},
      {BrokenKind::SilentAmrNb, true, 10000},
      {BrokenKind::AmrNbWithPauses, true, 8000},
  };
  for (const auto& c : cases) {
    if (c.needsSox && !HaveProgram("sox")) continue;
    const fs::path file = BrokenFile(c.kind);
    SCOPED_TRACE(file.filename().string());
    const qnb::TFileItem job = AddToFreshEngine(file);
    EXPECT_EQ(job.State, qnb::jsOpen) << job.Comment;
    EXPECT_NEAR(job.DurationMs, c.ms, 150);
    // Their stated bit rate is nominal too: the average over the measured time counts.
    EXPECT_EQ(job.AudioKbps, qnb::DivideHalfEven(job.SourceSize * 8, job.DurationMs));
  }
}

TEST_F(RealProbeTest, CodecsCarryTheLibrarysDescriptiveNames) {
  const struct {
    fs::path file;
    const char* name;
  } cases[] = {
      {WavFile({44100, 2, 16, 1.5}), "PCM signed 16-bit little-endian"},
      {Mp3File({22050, 1, 2.5, 64}), "MP3 (MPEG audio layer 3)"},
      {OggFile({44100, 2, 1.5, 128}), "Vorbis"},
  };
  for (const auto& c : cases) {
    const qnb::TFileItem job = AddToFreshEngine(c.file);
    EXPECT_EQ(job.AudioCodecLongName, c.name) << c.file;
  }
}

// Files the libraries can still read are not refused: their audio can be
// converted, and the probe reports what the data holds, not what a damaged
// header promises.
TEST_F(RealProbeTest, DamagedButReadableFilesAreProbedWithTheDataTheyHold) {
  const struct {
    BrokenKind kind;
    int ms;
  } cases[] = {
      {BrokenKind::Mp3CutInHalf, 3000},
      {BrokenKind::GarbageInMiddle, 4000},
      {BrokenKind::WavShortData, 1000},
  };
  for (const auto& c : cases) {
    const fs::path file = BrokenFile(c.kind);
    SCOPED_TRACE(file.filename().string());
    const qnb::TFileItem job = AddToFreshEngine(file);
    EXPECT_EQ(job.State, qnb::jsOpen) << job.Comment;
    EXPECT_TRUE(job.Probed);
    EXPECT_NEAR(job.DurationMs, c.ms, 200);
    EXPECT_EQ(job.SourceSize, std::int64_t(fs::file_size(file)));
  }
}
