// "Original" keeps the source's container and codec: one source per
// container and codec, the result looked at with mediainfo.
#include <functional>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::AudioShape;
using qnbtest::EngineEncoder;
using qnbtest::LibAudioFormat;
namespace fs = std::filesystem;

namespace {

struct Kept {
  const char* name;  // the source's file name in the test's folder
  std::function<fs::path()> make;
  const char* container;  // mediainfo's General;%Format%
  const char* codec;      // mediainfo's Audio;%Format%
};

fs::path Lib(LibAudioFormat format, int rate = 44100) {
  return qnbtest::LibAudioFile(format, {rate, 2, 0.6, 96});
}

std::vector<Kept> Sources() {
  using namespace qnbtest;
  const AudioShape shape{48000, 2, 0.6, 96};
  return {
      {"opus.opus", [=] { return OpusFile(shape); }, "Ogg", "Opus"},
      {"opus.ogg", [=] { return OpusFile(shape); }, "Ogg", "Opus"},
      {"vorbis.ogg", [=] { return OggFile(shape); }, "Ogg", "Vorbis"},
      {"mp3.mkv", [] { return Lib(LibAudioFormat::MkvMp3); }, "Matroska", "MPEG Audio"},
      {"opus.mkv", [] { return Lib(LibAudioFormat::MkvOpus, 48000); }, "Matroska", "Opus"},
      {"flac.mkv", [] { return Lib(LibAudioFormat::MkvFlac); }, "Matroska", "FLAC"},
      {"pcm.mkv", [] { return Lib(LibAudioFormat::MkvPcm); }, "Matroska", "PCM"},
      {"vorbis.mkv", [] { return Lib(LibAudioFormat::MkvVorbis); }, "Matroska", "Vorbis"},
      {"vorbis.webm", [] { return Lib(LibAudioFormat::WebmVorbis); }, "WebM", "Vorbis"},
      {"opus.webm", [] { return Lib(LibAudioFormat::WebmOpus, 48000); }, "WebM", "Opus"},
      {"aac.mp4", [] { return Lib(LibAudioFormat::Mp4Aac); }, "MPEG-4", "AAC"},
      {"aac.m4a", [] { return Lib(LibAudioFormat::AacM4a); }, "MPEG-4", "AAC"},
      {"pcm.wav",
       [=] {
         return WavFile({44100, 2, 16, 0.6});
       },
       "Wave", "PCM"},
      {"flac.flac", [=] { return FlacFile(shape); }, "FLAC", "FLAC"},
      {"mp3.mp3", [=] { return Mp3File(shape); }, "MPEG Audio", "MPEG Audio"},
  };
}

class OriginalFormat : public EngineEncoder, public ::testing::WithParamInterface<int> {};

}  // namespace

// Every source converted, then (bit rate 0) copied, keeps container and codec.
TEST_P(OriginalFormat, KeepsContainerAndCodec) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"opusenc", "mediainfo"}))
    GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const int bitRate = GetParam();
  const std::vector<Kept> sources = Sources();
  for (const Kept& s : sources) AddCopy(s.make(), s.name);
  TComprParams p;
  p.FileFormat = ffOriginal;
  p.AudioBitrate = bitRate;
  ASSERT_TRUE(RunAndWait(-1, p));
  for (const Kept& s : sources) {
    SCOPED_TRACE(s.name);
    const TFileItem job = JobOf(s.name);
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    EXPECT_EQ(fs::path(job.ResultFile).extension(), fs::path(s.name).extension());
    EXPECT_EQ(qnbtest::MediainfoText(job.ResultFile, "General;%Format%"), s.container);
    EXPECT_EQ(qnbtest::MediainfoText(job.ResultFile, "Audio;%Format%"), s.codec);
    EXPECT_GT(qnbtest::LookAt(job.ResultFile).durationMs, 400);
  }
}

INSTANTIATE_TEST_SUITE_P(BitRates, OriginalFormat, ::testing::Values(96, 0), [](const auto& info) {
  return info.param ? std::string("Converted") : std::string("Copied");
});
