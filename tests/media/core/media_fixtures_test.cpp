// The shared media fixtures hold what they claim: checked with the libraries
// directly, so that a fault here is not mistaken for a fault of the decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "MediaFixtures.h"
#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnbtest;

namespace {

struct Probed {
  std::string format;
  int audioStreams = 0, videoStreams = 0;
  int channels = 0, sampleRate = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  double seconds = -1;
};

Probed ProbeRaw(const fs::path& file) {
  EXPECT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  AVFormatContext* raw = nullptr;
  Probed p;
  if (ff::avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return p;
  qnb::InputContextPtr ic(raw);
  if (ff::avformat_find_stream_info(ic.get(), nullptr) < 0) return p;
  p.format = ic->iformat->name;
  if (ic->duration != AV_NOPTS_VALUE) p.seconds = ic->duration / 1e6;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodecParameters* par = ic->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) ++p.videoStreams;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO || p.audioStreams++) continue;
    p.channels = par->ch_layout.nb_channels;
    p.sampleRate = par->sample_rate;
    p.codec = par->codec_id;
  }
  return p;
}

struct Case {
  const char* label;
  std::function<fs::path()> make;
  const char* format;
  AVCodecID codec;
  AudioShape shape;
  int videoStreams;
};

}  // namespace

TEST(MediaFixtures, EachFileHoldsTheStreamsItWasMadeWith) {
  if (!HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  const AudioShape st{44100, 2, 1.5, 128}, mono8k{8000, 1, 2.0, 12}, six{48000, 6, 1.0, 256};
  const Case cases[] = {
      {"wav24",
       [] {
         return WavFile({96000, 6, 24, 0.5});
       },
       "wav",
       AV_CODEC_ID_PCM_S24LE,
       {96000, 6, 0.5},
       0},
      {"wav8",
       [] {
         return WavFile({8000, 1, 8, 0.4});
       },
       "wav",
       AV_CODEC_ID_PCM_U8,
       {8000, 1, 0.4},
       0},
      {"mp3cbr", [&] { return Mp3File(st); }, "mp3", AV_CODEC_ID_MP3, st, 0},
      {"mp3vbr", [&] { return Mp3File(st, true); }, "mp3", AV_CODEC_ID_MP3, st, 0},
      {"ogg", [&] { return OggFile(st); }, "ogg", AV_CODEC_ID_VORBIS, st, 0},
      {"flac", [&] { return FlacFile(six); }, "flac", AV_CODEC_ID_FLAC, six, 0},
      {"adts", [&] { return LibAudioFile(LibAudioFormat::AacAdts, st); }, "aac", AV_CODEC_ID_AAC,
       st, 0},
      {"m4a", [&] { return LibAudioFile(LibAudioFormat::AacM4a, st); }, "mov,mp4,m4a,3gp,3g2,mj2",
       AV_CODEC_ID_AAC, st, 0},
      {"amr", [&] { return LibAudioFile(LibAudioFormat::AmrNb, mono8k); }, "amr",
       AV_CODEC_ID_AMR_NB, mono8k, 0},
      {"mkv", [&] { return LibAudioFile(LibAudioFormat::MkvVorbis, st); }, "matroska,webm",
       AV_CODEC_ID_VORBIS, st, 0},
      {"webm", [&] { return LibAudioFile(LibAudioFormat::WebmVorbis, st); }, "matroska,webm",
       AV_CODEC_ID_VORBIS, st, 0},
      {"wma", [&] { return LibAudioFile(LibAudioFormat::WmaAsf, st); }, "asf", AV_CODEC_ID_WMAV2,
       st, 0},
      {"avi", [&] { return VideoFile(VideoContainer::Avi, true, 1.5, st); }, "avi", AV_CODEC_ID_MP3,
       st, 1},
      {"mkv-video", [&] { return VideoFile(VideoContainer::Mkv, true, 1.5, st); }, "matroska,webm",
       AV_CODEC_ID_VORBIS, st, 1},
      {"mp4", [&] { return VideoFile(VideoContainer::Mp4, true, 1.5, st); },
       "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_AAC, st, 1},
      {"silent",
       [] { return VideoFile(VideoContainer::Avi, false, 1.5); },
       "avi",
       AV_CODEC_ID_NONE,
       {0, 0, 1.5},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Probed p = ProbeRaw(c.make());
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.channels, c.shape.channels);
    EXPECT_EQ(p.sampleRate, c.shape.sampleRate);
    EXPECT_EQ(p.videoStreams, c.videoStreams);
    EXPECT_NEAR(p.seconds, c.shape.seconds, 0.15);
  }
}

TEST(MediaFixtures, RepeatedRequestsReuseTheFile) {
  const fs::path a = WavFile({11025, 1, 16, 0.2});
  const auto stamp = fs::last_write_time(a);
  EXPECT_EQ(WavFile({11025, 1, 16, 0.2}), a);
  EXPECT_EQ(fs::last_write_time(a), stamp);
  EXPECT_NE(WavFile({11025, 2, 16, 0.2}), a);
}

// Threads asking for one fixture at once get it made once, while its maker
// asks for another fixture (the build makes many side by side).
TEST(MediaFixtures, ConcurrentRequestsMakeAFixtureOnce) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string name =
      "concurrent-" + HashOf(std::to_string(getpid()) + "-" + std::to_string(now));
  std::atomic<int> makes{0};
  std::vector<fs::path> got(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
      threads.emplace_back([&, i] {
        got[i] = StoredFolder(name, [&](const fs::path& folder) {
          ++makes;
          fs::copy_file(ToneWav(0.1, 8000, 1), folder / "tone.wav");
        });
      });
  }
  EXPECT_EQ(makes.load(), 1);
  for (const fs::path& folder : got) {
    EXPECT_EQ(folder, got[0]);
    EXPECT_TRUE(fs::exists(folder / "tone.wav")) << folder;
  }
  fs::remove_all(got[0]);
}

TEST(MediaFixtures, BrokenFilesAreWhatTheirNamesSay) {
  if (!HaveMediaTools()) GTEST_SKIP() << "lame missing";
  EXPECT_EQ(fs::file_size(BrokenFile(BrokenKind::EmptyMp3)), 0u);
  EXPECT_EQ(fs::file_size(BrokenFile(BrokenKind::TruncatedHeader)), 20u);
  const auto whole = fs::file_size(Mp3File({44100, 2, 6.0, 128}));
  EXPECT_EQ(fs::file_size(BrokenFile(BrokenKind::Mp3CutInHalf)), whole / 2);
  EXPECT_EQ(fs::file_size(BrokenFile(BrokenKind::GarbageInMiddle)), whole);
  EXPECT_EQ(ProbeRaw(BrokenFile(BrokenKind::TextAsWav)).audioStreams, 0);
}
