// Opus, FLAC and M4A results made by the engine through the real encoder,
// looked at with tools that do not use our media libraries: opus-tools,
// flac, faad, sox and mediainfo. Also the cover picture of a source, kept
// in every format whose container has a place for it.
#include <functional>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "engine/OutputFormats.h"

using namespace qnb;
using qnbtest::AudioShape;
using qnbtest::EngineEncoder;
using qnbtest::ToolLook;
namespace fs = std::filesystem;

namespace {

bool HaveTools() {
  return qnbtest::HaveMediaTools() &&
         qnbtest::HavePrograms({"opusinfo", "opusdec", "metaflac", "faad", "sox", "mediainfo"});
}

struct Source {
  const char* name;  // file name in the test's folder
  std::function<fs::path()> make;
  AudioShape shape;
};

std::vector<Source> Sources() {
  using namespace qnbtest;
  const AudioShape wav{44100, 2, 2.0}, mp3{22050, 1, 2.5, 64}, video{44100, 2, 1.5, 128};
  return {
      {"tone.wav",
       [=] {
         return WavFile({wav.sampleRate, wav.channels, 16, wav.seconds});
       },
       wav},
      {"speech.mp3", [=] { return Mp3File(mp3); }, mp3},
      {"clip.mp4", [=] { return VideoFile(VideoContainer::Mp4, true, video.seconds, video); },
       video},
  };
}

// The rate the result is written at: Opus takes 48, 24, 16, 12 or 8 kHz.
int ResultRate(std::uint8_t format, int sourceRate) {
  if (format != ffOpus) return sourceRate;
  return sourceRate > 24000 ? 48000 : sourceRate > 16000 ? 24000 : sourceRate;
}

ToolLook LookWithTools(std::uint8_t format, const fs::path& file) {
  switch (format) {
    case ffOpus:
      return qnbtest::OpusLook(file);
    case ffFLAC:
      return qnbtest::FlacLook(file);
    default:
      return qnbtest::AacLook(file);
  }
}

class NewFormatFromEachSource : public EngineEncoder,
                                public ::testing::WithParamInterface<std::uint8_t> {};

}  // namespace

TEST_P(NewFormatFromEachSource, IndependentToolsReadTheShapeAndLength) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const std::uint8_t format = GetParam();
  const std::vector<Source> sources = Sources();
  for (const Source& s : sources) AddCopy(s.make(), s.name);
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(-1, p));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    SCOPED_TRACE(s.name);
    const TFileItem job = Job(int(i));
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    EXPECT_EQ(fs::path(job.ResultFile).extension(), FindOutputFormat(format)->Extension);
    const ToolLook look = LookWithTools(format, job.ResultFile);
    EXPECT_TRUE(look.ok) << look.text;
    EXPECT_EQ(look.channels, s.shape.channels) << look.text;
    EXPECT_EQ(look.sampleRate, ResultRate(format, s.shape.sampleRate)) << look.text;
    // Nothing missing; codecs pad to whole frames (faad also counts AAC's
    // priming, which the MP4 file tells players to skip).
    EXPECT_GE(look.seconds, s.shape.seconds - 0.1) << look.text;
    EXPECT_LE(look.seconds, s.shape.seconds + 0.25) << look.text;
  }
  if (format == ffM4A) {
    // An .m4a that players take for one: the MP4 audio brand.
    EXPECT_EQ(qnbtest::MediainfoText(Job(0).ResultFile, "General;%CodecID%"), "M4A ");
  }
  EXPECT_EQ(HiddenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, NewFormatFromEachSource, ::testing::Values(ffOpus, ffFLAC, ffM4A),
                         [](const auto& info) { return FileFormatName(info.param); });

// FLAC keeps every sample of a WAV: 16 and 24 bits exactly, 8 bits widened to 16.
TEST_F(EngineEncoder, FlacDecodesBitExactToTheSource) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const struct {
    const char* name;
    qnbtest::ToneShape shape;
    int bits;  // of the FLAC result
  } cases[] = {
      {"cd.wav", {44100, 2, 16, 1.0}, 16},
      {"studio.wav", {96000, 2, 24, 0.5}, 24},
      {"old.wav", {8000, 1, 8, 0.5}, 16},
  };
  for (const auto& c : cases) AddCopy(qnbtest::WavFile(c.shape), c.name);
  TComprParams p;
  p.FileFormat = ffFLAC;
  p.AudioBitrate = 0;  // no bit rate for FLAC, and no stream copy either
  ASSERT_TRUE(RunAndWait(-1, p));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const TFileItem job = Job(int(i));
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    const ToolLook look = qnbtest::FlacLook(job.ResultFile);
    ASSERT_TRUE(look.ok) << look.text;
    EXPECT_EQ(look.bitsPerSample, cases[i].bits);
    EXPECT_EQ(look.sampleRate, cases[i].shape.sampleRate);
    const std::vector<char> source = qnbtest::PcmBytes(job.SourceFile, cases[i].bits);
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(qnbtest::PcmBytes(job.ResultFile, cases[i].bits) == source)
        << "decoded samples differ from the source's";
  }
}

namespace {

class CoverKept : public EngineEncoder, public ::testing::WithParamInterface<std::uint8_t> {};

}  // namespace

// An MP3 with a picture (lame --ti) keeps the picture, byte for byte, and
// its text tags in every format that can hold them.
TEST_P(CoverKept, PictureAndTagsOfAnMp3) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const std::uint8_t format = GetParam();
  AddCopy(qnbtest::Mp3WithCoverFile({44100, 2, 1.0, 128}), "covered.mp3");
  AddCopy(qnbtest::Mp3WithCoverFile({44100, 2, 1.0, 128}), "cut.mp3");
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = 96;
  ASSERT_TRUE(RunAndWait(0, p));
  p.TrimB = 200;  // a cut keeps the cover too
  p.TrimE = 700;
  ASSERT_TRUE(RunAndWait(1, p));
  const std::vector<char> png = qnbtest::FileBytes(qnbtest::CoverPng());
  for (int i : {0, 1}) {
    const TFileItem job = Job(i);
    SCOPED_TRACE(job.SourceFile);
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    EXPECT_TRUE(qnbtest::CoverBytes(job.ResultFile) == png) << "the picture is not the source's";
    EXPECT_EQ(qnbtest::MediainfoText(job.ResultFile, "General;%Title%|%Performer%|%Album%"),
              "Fixture Title|Fixture Artist|Fixture Album");
    // Still one sound to play, with the length asked for.
    const qnbtest::ResultLook look = qnbtest::LookAt(job.ResultFile);
    EXPECT_EQ(look.channels, 2);
    EXPECT_NEAR(double(look.durationMs), i == 0 ? 1000 : 500, 120);
  }
  if (format == ffFLAC) {
    const fs::path exported = dir / "exported.png";
    ASSERT_EQ(qnbtest::RunCommand("metaflac --export-picture-to='" + exported.string() + "' '" +
                                  Job(0).ResultFile + "'"),
              0);
    EXPECT_TRUE(qnbtest::FileBytes(exported) == png);
  }
  if (format == ffOpus) {
    const std::string info = qnbtest::CommandOutput("opusinfo '" + Job(0).ResultFile + "'");
    EXPECT_NE(info.find("METADATA_BLOCK_PICTURE=3|image/png||16x16x24|<" +
                        std::to_string(png.size()) + " bytes of image data>"),
              std::string::npos)
        << info;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CoverKept, ::testing::Values(ffMP3, ffOGG, ffOpus, ffFLAC, ffM4A),
                         [](const auto& info) { return FileFormatName(info.param); });

// The raw AAC stream has no place for a picture or tags; it converts as before.
TEST_F(EngineEncoder, AacStreamFromACoveredMp3HasNoPicture) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  AddCopy(qnbtest::Mp3WithCoverFile({44100, 2, 1.0, 128}), "covered.mp3");
  TComprParams p;
  p.FileFormat = ffAAC;
  p.AudioBitrate = 96;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  ASSERT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_TRUE(qnbtest::CoverBytes(job.ResultFile).empty());
  const ToolLook look = qnbtest::AacLook(job.ResultFile);
  EXPECT_TRUE(look.ok) << look.text;
}

// Opus takes surround sound in its own channel order: a 5.1 FLAC (side
// speakers) whose sound is all in the centre still has it in the centre
// when opusdec plays the result back.
TEST_F(EngineEncoder, OpusKeepsEachSurroundChannelInItsPlace) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const fs::path mono = dir / "mono.wav", six = dir / "six.wav", flac = dir / "centre.flac";
  ASSERT_EQ(qnbtest::RunCommand("sox -n -r 48000 -b 16 -c 1 '" + mono.string() +
                                "' synth 1 sine 440 vol 0.5"),
            0);
  ASSERT_EQ(
      qnbtest::RunCommand("sox '" + mono.string() + "' '" + six.string() + "' remix 0 0 1 0 0 0"),
      0);
  ASSERT_EQ(qnbtest::RunCommand("flac -s -f -o '" + flac.string() + "' '" + six.string() + "'"), 0);
  engine->AddFile(flac.string());
  TComprParams p;
  p.FileFormat = ffOpus;
  p.AudioBitrate = 192;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  ASSERT_EQ(job.State, jsDone) << job.Comment;
  const ToolLook look = qnbtest::OpusLook(job.ResultFile);
  EXPECT_TRUE(look.ok) << look.text;
  EXPECT_EQ(look.channels, 6);
  EXPECT_NE(look.text.find("Channel Mapping Family: 1"), std::string::npos) << look.text;
  const fs::path decoded = dir / "decoded.wav";
  ASSERT_EQ(
      qnbtest::RunCommand("opusdec --quiet '" + job.ResultFile + "' '" + decoded.string() + "'"),
      0);
  // RMS of each channel as sox measures it; the WAV order puts the centre third.
  for (int channel = 1; channel <= 6; ++channel) {
    SCOPED_TRACE(channel);
    const std::string stat =
        qnbtest::CommandOutput("sox '" + decoded.string() + "' -n remix " +
                               std::to_string(channel) + " stat 2>&1 | grep 'RMS     amplitude'");
    const double rms = std::stod(stat.substr(stat.find(':') + 1));
    if (channel == 3)
      EXPECT_GT(rms, 0.3);
    else
      EXPECT_LT(rms, 0.02);
  }
}
