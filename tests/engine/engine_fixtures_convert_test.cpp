// Every kind of source the probe knows, converted by the engine through the
// real encoder to each of the formats.
#include <functional>

#include "EngineEncoderFixture.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::AudioShape;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

struct Source {
  const char* name;  // file name in the test's folder
  std::function<fs::path()> make;
  double seconds;
};

std::vector<Source> Sources() {
  using namespace qnbtest;
  const AudioShape st{44100, 2, 1.5, 128}, mono{22050, 1, 2.5, 64}, six{48000, 6, 1.0, 256};
  const AudioShape amr{8000, 1, 2.0, 12};
  std::vector<Source> s = {
      {"wav8.wav",
       [] {
         return WavFile({8000, 1, 8, 0.4});
       },
       0.4},
      {"wav24.wav",
       [] {
         return WavFile({96000, 2, 24, 0.6});
       },
       0.6},
      {"wav6.wav",
       [] {
         return WavFile({48000, 6, 16, 1.0});
       },
       1.0},
      {"adts.aac", [=] { return LibAudioFile(LibAudioFormat::AacAdts, st); }, 1.5},
      {"aac.m4a", [=] { return LibAudioFile(LibAudioFormat::AacM4a, mono); }, 2.5},
      {"speech.amr", [=] { return LibAudioFile(LibAudioFormat::AmrNb, amr); }, 2.0},
      {"vorbis.mkv", [=] { return LibAudioFile(LibAudioFormat::MkvVorbis, st); }, 1.5},
      {"webm-vorbis.webm", [=] { return LibAudioFile(LibAudioFormat::WebmVorbis, st); }, 1.5},
      {"wmav2.wma", [=] { return LibAudioFile(LibAudioFormat::WmaAsf, st); }, 1.5},
      {"mpeg4.mp4", [=] { return VideoFile(VideoContainer::Mp4, true, 1.5, st); }, 1.5},
      {"avi-mpeg4.avi", [=] { return VideoFile(VideoContainer::Avi, true, 1.5, st); }, 1.5},
      {"mjpeg.mkv", [=] { return VideoFile(VideoContainer::Mkv, true, 1.5, st); }, 1.5},
  };
  if (HaveMediaTools()) {
    s.push_back({"cbr.mp3", [=] { return Mp3File(mono); }, 2.5});
    s.push_back({"vbr.mp3", [=] { return Mp3File(st, true); }, 1.5});
    s.push_back({"ogg-vorbis.ogg", [=] { return OggFile(st); }, 1.5});
    s.push_back({"six.flac", [=] { return FlacFile(six); }, 1.0});
  }
  return s;
}

class EngineEncoderFixtures : public EngineEncoder,
                              public ::testing::WithParamInterface<std::uint8_t> {};

}  // namespace

TEST_P(EngineEncoderFixtures, EverySourceConvertsCompletely) {
  // Every name differs in its stem: each source has a result of its own.
  const std::vector<Source> sources = Sources();
  for (const Source& s : sources) AddCopy(s.make(), s.name);
  TComprParams p;
  p.FileFormat = GetParam();
  // Original rate and channels: Vorbis has no 64 kbit/s at 8 kHz or for six
  // channels, WMA neither 96 kHz nor six channels; the recipe fits them.
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(-1, p));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].name);
    const TFileItem job = Job(int(i));
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    const qnbtest::ResultLook look = qnbtest::LookAt(job.ResultFile);
    EXPECT_TRUE(look.opened);
    EXPECT_GT(look.channels, 0);
    // Nothing missing: codecs only pad to whole frames, add or drop their delay.
    const double sourceMs = double(qnbtest::LookAt(job.SourceFile).durationMs);
    EXPECT_GE(double(look.durationMs), sourceMs - 100);
    EXPECT_LE(double(look.durationMs), sourceMs + 250);
  }
  EXPECT_EQ(HiddenFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineEncoderFixtures,
                         ::testing::Values(ffOriginal, ffMP3, ffOGG, ffAAC, ffWMA, ffAMR, ffOpus,
                                           ffFLAC, ffM4A),
                         [](const auto& info) { return FileFormatName(info.param); });
