// The decoder describes real files the way they were made, and fails with a
// reason on files it cannot read.
#include "media/component/FFDecode.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "MediaFixtures.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnbtest;
using qnb::TFFDecoder;

namespace {

class DecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) << qnb::FFLoader().LastLoadError();
  }
  void SetUp() override {
    if (!HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
    out.push_back(text.substr(start, p - start));
  out.push_back(text.substr(start));
  return out;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const auto& l : Lines(text))
    if (l == line) return true;
  return false;
}

std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  for (const auto& l : Lines(text))
    if (l.rfind(prefix, 0) == 0) return l;
  return {};
}

struct FileCase {
  const char* label;
  std::function<fs::path()> make;
  const char* format;
  const char* codecPrefix;  // decoder short name followed by "("
  AudioShape shape;
  int audioIndex, videoCount;
};

}  // namespace

TEST_F(DecoderTest, DescribesEachFixtureAsItWasMade) {
  const AudioShape st{44100, 2, 1.5, 128}, mono{22050, 1, 2.5, 64}, six{48000, 6, 1.0, 256};
  const AudioShape amr{8000, 1, 2.0, 12}, mono15{22050, 1, 1.5, 64};
  const FileCase cases[] = {
      {"wav8",
       [] {
         return WavFile({8000, 1, 8, 0.4});
       },
       "wav",
       "pcm_u8(",
       {8000, 1, 0.4},
       0,
       0},
      {"wav24",
       [] {
         return WavFile({96000, 6, 24, 0.5});
       },
       "wav",
       "pcm_s24le(",
       {96000, 6, 0.5},
       0,
       0},
      {"mp3", [&] { return Mp3File(mono); }, "mp3", "mp3float(", mono, 0, 0},
      {"ogg", [&] { return OggFile(st); }, "ogg", "vorbis(", st, 0, 0},
      {"flac", [&] { return FlacFile(six); }, "flac", "flac(", six, 0, 0},
      {"adts", [&] { return LibAudioFile(LibAudioFormat::AacAdts, st); }, "aac", "aac(", st, 0, 0},
      {"m4a", [&] { return LibAudioFile(LibAudioFormat::AacM4a, mono); }, "mov,mp4,m4a,3gp,3g2,mj2",
       "aac(", mono, 0, 0},
      {"amr", [&] { return LibAudioFile(LibAudioFormat::AmrNb, amr); }, "amr", "amrnb(", amr, 0, 0},
      {"wma", [&] { return LibAudioFile(LibAudioFormat::WmaAsf, st); }, "asf", "wmav2(", st, 0, 0},
      {"webm", [&] { return LibAudioFile(LibAudioFormat::WebmVorbis, st); }, "matroska,webm",
       "vorbis(", st, 0, 0},
      {"mp4", [&] { return VideoFile(VideoContainer::Mp4, true, 1.5, st); },
       "mov,mp4,m4a,3gp,3g2,mj2", "aac(", st, 1, 1},
      {"avi", [&] { return VideoFile(VideoContainer::Avi, true, 1.5, mono15); }, "avi", "mp3float(",
       mono15, 1, 1},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = c.make();
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(file.string())) << d.LastError();
    EXPECT_EQ(d.FormatShortName(), c.format);
    EXPECT_EQ(d.FileSize(), std::int64_t(fs::file_size(file)));
    EXPECT_EQ(d.StreamCount(), 1 + c.videoCount);
    EXPECT_EQ(d.AudioStreamCount(), 1);
    EXPECT_EQ(d.FirstAudioStream(), c.audioIndex);
    EXPECT_EQ(d.VideoStreamCount(), c.videoCount);
    EXPECT_EQ(d.FirstVideoStream(), c.videoCount ? 0 : -1);
    EXPECT_EQ(d.FirstSubtitleStream(), -1);
    const auto a = d.GetAudioStreamInfo(-1);
    EXPECT_EQ(a.CodecName.rfind(c.codecPrefix, 0), 0u) << a.CodecName;
    EXPECT_EQ(a.Channels, c.shape.channels);
    EXPECT_EQ(a.SampleRate, c.shape.sampleRate);
    EXPECT_NEAR(d.GetFileStreamInfo().Duration / 1e6, c.shape.seconds, 0.12);
    EXPECT_NE(LineStartingWith(d.GetInfoText(), "Duration: "), "");
  }
}

// What the recipe needs beyond the shape: the depth a lossless source keeps,
// the audio stream a conversion takes and the cover picture.
TEST_F(DecoderTest, LosslessDepthMainAudioAndCoverPicture) {
  const AudioShape st{44100, 2, 1.0, 128};
  const struct {
    const char* label;
    std::function<fs::path()> make;
    int bits, mainAudio, picture;
  } cases[] = {
      {"wav8",
       [] {
         return WavFile({8000, 1, 8, 0.4});
       },
       8, 0, -1},
      {"wav16",
       [] {
         return WavFile({44100, 2, 16, 0.4});
       },
       16, 0, -1},
      {"wav24",
       [] {
         return WavFile({96000, 6, 24, 0.5});
       },
       24, 0, -1},
      {"flac16", [&] { return FlacFile(st); }, 16, 0, -1},
      {"mp3", [&] { return Mp3File(st); }, 0, 0, -1},
      {"m4a", [&] { return LibAudioFile(LibAudioFormat::AacM4a, st); }, 0, 0, -1},
      {"mp4 video", [&] { return VideoFile(VideoContainer::Mp4, true, 1.0, st); }, 0, 1, -1},
      {"mp3 with a cover", [&] { return Mp3WithCoverFile(st); }, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(c.make().string())) << d.LastError();
    EXPECT_EQ(d.GetAudioStreamInfo(-1).BitsPerSample, c.bits);
    EXPECT_EQ(d.MainAudioStream(), c.mainAudio);
    EXPECT_EQ(d.AttachedPictureStream(), c.picture);
  }
  TFFDecoder closed;
  EXPECT_EQ(closed.MainAudioStream(), -1);
  EXPECT_EQ(closed.AttachedPictureStream(), -1);
}

TEST_F(DecoderTest, BitRatesAndTagsComeFromTheFile) {
  TFFDecoder d;
  ASSERT_TRUE(d.LoadFile(Mp3File({44100, 2, 2.0, 160}).string())) << d.LastError();
  EXPECT_EQ(d.GetAudioStreamInfo(0).BitRate, 160000);
  const auto info = d.GetFileStreamInfo();
  EXPECT_EQ(info.Title, "Fixture Title");
  EXPECT_EQ(info.Author, "Fixture Artist");
  EXPECT_EQ(info.Album, "Fixture Album");
  EXPECT_EQ(info.Year, 2001);
  EXPECT_EQ(info.Track, 7);
  const std::string text = d.GetInfoText();
  EXPECT_TRUE(HasLine(text, "Metadata:")) << text;
  EXPECT_TRUE(HasLine(text, "  title           : Fixture Title")) << text;

  ASSERT_TRUE(d.LoadFile(WavFile({22050, 2, 16, 1.0}).string()));
  EXPECT_EQ(d.GetAudioStreamInfo(-1).BitRate, 22050 * 2 * 16);
  EXPECT_EQ(d.GetFileStreamInfo().Title, "");
}

TEST_F(DecoderTest, InfoTextLinesFollowTheFileExactly) {
  TFFDecoder d;
  // 44-byte header + 956 bytes of 8-bit mono samples: 1000 bytes, 0.1195 s.
  const fs::path small = WavFile({8000, 1, 8, 0.1195});
  ASSERT_EQ(fs::file_size(small), 1000u);
  ASSERT_TRUE(d.LoadFile(small.string()));
  const auto lines = Lines(d.GetInfoText());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "File Name: " + small.string());
  EXPECT_EQ(lines[1], "Format Name: wav");
  EXPECT_EQ(lines[2].rfind("Format Long Name: ", 0), 0u);
  EXPECT_EQ(lines[3], "File Size: 1000 Byte");
  EXPECT_EQ(lines[4], "Duration: 00:00:00.120, bitrate: 66 kb/s");
  EXPECT_EQ(lines[5].rfind("  Stream #0, 1/8000: Audio: pcm_u8", 0), 0u) << lines[5];

  // 16-bit mono at 8000 Hz: 44 + 2 * 749978 = 1 500 000 bytes.
  const fs::path big = WavFile({8000, 1, 16, 93.74725});
  ASSERT_EQ(fs::file_size(big), 1500000u);
  ASSERT_TRUE(d.LoadFile(big.string()));
  EXPECT_TRUE(HasLine(d.GetInfoText(), "File Size: 1.43 MB"));
  EXPECT_EQ(LineStartingWith(d.GetInfoText(), "Duration: "),
            "Duration: 00:01:33.747, bitrate: 128 kb/s");
}

TEST_F(DecoderTest, SilentVideoHasNoAudioStream) {
  TFFDecoder d;
  ASSERT_TRUE(d.LoadFile(VideoFile(VideoContainer::Avi, false, 2.0).string())) << d.LastError();
  EXPECT_EQ(d.AudioStreamCount(), 0);
  EXPECT_EQ(d.FirstAudioStream(), -1);
  const auto a = d.GetAudioStreamInfo(-1);
  EXPECT_EQ(a.Channels, -1);
  EXPECT_EQ(a.SampleRate, -1);
  EXPECT_EQ(a.CodecName, "");
  EXPECT_EQ(d.LastError(), "no audio stream.");
  EXPECT_TRUE(d.IsVideoStream(0));
  const auto v = d.GetVideoStreamInfo(-1);
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 240);
  EXPECT_EQ(v.FrameRate.num / double(v.FrameRate.den), 25.0);
  EXPECT_NEAR(d.GetFileStreamInfo().Duration / 1e6, 2.0, 0.1);
}

TEST_F(DecoderTest, StreamQueriesNameTheWrongIndex) {
  TFFDecoder d;
  ASSERT_TRUE(d.LoadFile(VideoFile(VideoContainer::Mkv, true, 1.0).string())) << d.LastError();
  struct {
    std::function<void()> query;
    const char* message;
  } cases[] = {
      {[&] { EXPECT_EQ(d.GetAudioStreamInfo(7).Channels, -1); }, "stream index #7 is invalid."},
      {[&] { EXPECT_EQ(d.GetAudioStreamInfo(0).Channels, -1); }, "stream #0 is not audio stream."},
      {[&] { EXPECT_EQ(d.GetVideoStreamInfo(1).Width, -1); }, "stream #1 is not video stream."},
      {[&] { EXPECT_FALSE(d.IsVideoStream(2)); }, "stream index #2 is invalid."},
  };
  for (const auto& c : cases) {
    c.query();
    EXPECT_EQ(d.LastError(), c.message);
  }
  EXPECT_EQ(d.GetAudioStreamInfo(1).Channels, 2);
  ASSERT_TRUE(d.LoadFile(WavFile({44100, 1, 16, 0.2}).string()));
  d.GetVideoStreamInfo(-1);
  EXPECT_EQ(d.LastError(), "no video stream.");
}

TEST_F(DecoderTest, QueriesWithoutFileSayFileNotLoaded) {
  TFFDecoder d;
  EXPECT_EQ(d.FileSize(), -1);
  EXPECT_EQ(d.StreamCount(), -1);
  EXPECT_EQ(d.AudioStreamCount(), -1);
  EXPECT_EQ(d.FirstAudioStream(), -1);
  const std::function<void()> queries[] = {
      [&] { EXPECT_EQ(d.FormatShortName(), ""); },
      [&] { EXPECT_EQ(d.GetInfoText(), ""); },
      [&] { EXPECT_EQ(d.GetFileStreamInfo().Duration, -1); },
      [&] { EXPECT_EQ(d.GetAudioStreamInfo(-1).Channels, -1); },
      [&] { EXPECT_EQ(d.GetVideoStreamInfo(-1).Width, -1); },
      [&] { EXPECT_FALSE(d.IsVideoStream(0)); },
      [&] { EXPECT_FALSE(d.Seek(0, 0)); },
  };
  for (const auto& q : queries) {
    q();
    EXPECT_EQ(d.LastError(), "file not loaded.");
  }
}

TEST_F(DecoderTest, UnreadableFilesFailWithTheirNameAndReason) {
  const BrokenKind kinds[] = {BrokenKind::EmptyMp3, BrokenKind::TextAsWav,
                              BrokenKind::TruncatedHeader};
  for (BrokenKind k : kinds) {
    const fs::path file = BrokenFile(k);
    SCOPED_TRACE(file.filename().string());
    TFFDecoder d;
    EXPECT_FALSE(d.LoadFile(file.string()));
    EXPECT_EQ(d.LastError().rfind(file.string() + ": ", 0), 0u) << d.LastError();
    EXPECT_GT(d.LastError().size(), file.string().size() + 2);
    EXPECT_FALSE(d.Loaded());
    EXPECT_EQ(d.StreamCount(), -1);
  }
  TFFDecoder d;
  const fs::path empty = BrokenFile(BrokenKind::EmptyMp3);
  EXPECT_FALSE(d.LoadFile(empty.string()));
  EXPECT_EQ(d.LastError(), empty.string() + ": the file is empty.");
  EXPECT_FALSE(d.LoadFile((fs::temp_directory_path() / "no-such-qnb-file.mp3").string()));
  EXPECT_NE(d.LastError().find("No such file"), std::string::npos) << d.LastError();
}

TEST_F(DecoderTest, ForcedFormatIsUsedOrRefused) {
  TFFDecoder d;
  const fs::path wav = WavFile({16000, 1, 16, 0.3});
  EXPECT_FALSE(d.LoadFile(wav.string(), "no_such_format"));
  EXPECT_EQ(d.LastError(), "Unknown input format: no_such_format");
  ASSERT_TRUE(d.LoadFile(wav.string(), "wav"));
  EXPECT_EQ(d.ForcedFormat(), "wav");
  // Raw 16-bit PCM read from the header on: the header bytes become samples.
  ASSERT_TRUE(d.LoadFile(wav.string(), "s16le"));
  EXPECT_EQ(d.FormatShortName(), "s16le");
  d.CloseFile();
  EXPECT_EQ(d.ForcedFormat(), "");
}

TEST_F(DecoderTest, LoadingASecondFileClosesTheFirstEvenWhenItFails) {
  TFFDecoder d;
  ASSERT_TRUE(d.LoadFile(OggFile({44100, 2, 1.0, 96}).string()));
  EXPECT_EQ(d.StreamCount(), 1);
  EXPECT_FALSE(d.LoadFile(BrokenFile(BrokenKind::TextAsWav).string()));
  EXPECT_FALSE(d.Loaded());
  EXPECT_EQ(d.FileSize(), -1);
  EXPECT_EQ(d.FirstAudioStream(), -1);
  EXPECT_EQ(d.FormatShortName(), "");
}

TEST_F(DecoderTest, AttachedContextIsDescribedButNeitherClosedNorSeeked) {
  const fs::path file = FlacFile({44100, 2, 1.0, 0});
  AVFormatContext* ic = nullptr;
  ASSERT_GE(ff::avformat_open_input(&ic, file.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(ic, nullptr), 0);
  {
    TFFDecoder d;
    d.Attach(ic);
    EXPECT_EQ(d.FormatShortName(), "flac");
    EXPECT_EQ(d.FirstAudioStream(), 0);
    EXPECT_FALSE(d.OwnsContext());
    EXPECT_FALSE(d.Seek(0, 0));
    EXPECT_EQ(d.LastError(), "file cannot be seeked, handle is readonly.");
    d.CloseFile();
    EXPECT_EQ(d.StreamCount(), -1);
    d.Attach(ic);
  }  // the decoder's end leaves the context open
  EXPECT_EQ(ic->nb_streams, 1u);
  ff::avformat_close_input(&ic);
}

TEST_F(DecoderTest, SeeksByTimeAndByByte) {
  TFFDecoder d;
  ASSERT_TRUE(d.LoadFile(WavFile({44100, 2, 16, 3.0}).string()));
  EXPECT_TRUE(d.Seek(1500000, 0)) << d.LastError();
  EXPECT_TRUE(d.Seek(44100, 0, 0)) << d.LastError();
  EXPECT_TRUE(d.Seek(4000, AVSEEK_FLAG_BYTE)) << d.LastError();
  EXPECT_FALSE(d.Seek(0, 0, 3));
  EXPECT_EQ(d.LastError(), "stream index #3 is invalid.");
}

TEST_F(DecoderTest, MissingLibraryRaisesBeforeAnythingIsOpened) {
  TFFDecoder d;
  qnb::FFLoader().UnloadOne(qnb::liSWScale);
  EXPECT_THROW(
      {
        try {
          d.LoadFile(WavFile({8000, 1, 16, 0.1}).string());
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Library swscale not loaded.");
          throw;
        }
      },
      std::runtime_error);
  ASSERT_TRUE(qnb::FFLoader().LoadOne(qnb::liSWScale));
  EXPECT_TRUE(d.LoadFile(WavFile({8000, 1, 16, 0.1}).string()));
}

// A server that accepts a connection and never sends a byte: the open blocks
// in a read until the time-out or an abort ends it.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 4);
  }
  ~SilentServer() { ::close(fd_); }
  std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(DecoderTest, BlockingOpenEndsAtTheReadTimeOutOrOnAbort) {
  SilentServer server;
  TFFDecoder d;
  d.SetReadTimeout(300);
  EXPECT_FALSE(d.LoadFile(server.Url()));
  EXPECT_NE(d.LastError(), "");
  EXPECT_FALSE(d.Loaded());

  d.SetReadTimeout(0);  // no time-out: only the abort can end it
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      d.Abort();
    }
  });
  EXPECT_FALSE(d.LoadFile(server.Url()));
  done = true;
  stopper.join();
  EXPECT_FALSE(d.Loaded());
}

TEST_F(DecoderTest, DamagedButReadableFilesReportTheDataTheyHold) {
  const struct {
    const char* label;
    fs::path file;
    double seconds;
  } cases[] = {
      {"whole", Mp3File({44100, 2, 6.0, 128}), 6.0},
      {"cut in half", BrokenFile(BrokenKind::Mp3CutInHalf), 3.0},
      // The garbled third holds no frames: what is left plays for two thirds.
      {"garbage in the middle", BrokenFile(BrokenKind::GarbageInMiddle), 4.0},
      {"header claims ten times the data", BrokenFile(BrokenKind::WavShortData), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(c.file.string())) << d.LastError();
    const double seconds = d.GetFileStreamInfo().Duration / 1e6;
    EXPECT_NEAR(seconds, c.seconds, 0.2);
    EXPECT_NEAR(d.GetAudioStreamInfo(-1).DurationUs / 1e6, c.seconds, 0.2);
    char expected[32];
    std::snprintf(expected, sizeof expected, "Duration: 00:00:%02d", int(seconds + 0.0005));
    EXPECT_EQ(LineStartingWith(d.GetInfoText(), expected).empty(), false) << d.GetInfoText();
  }
}

TEST_F(DecoderTest, FormatOptionsReachTheOpenAndAreUsedOnce) {
  TFFDecoder d;
  const fs::path wav = WavFile({16000, 1, 16, 0.3});
  d.FormatOptions().Set("sample_rate", "8000");
  d.FormatOptions().Set("no_such_option", "1");  // logged and ignored
  ASSERT_TRUE(d.LoadFile(wav.string(), "s16le")) << d.LastError();
  EXPECT_EQ(d.GetAudioStreamInfo(-1).SampleRate, 8000);
  EXPECT_TRUE(d.FormatOptions().Empty());
  ASSERT_TRUE(d.LoadFile(wav.string(), "s16le"));
  EXPECT_EQ(d.GetAudioStreamInfo(-1).SampleRate, 44100);
}

TEST_F(DecoderTest, BeforeFindStreamInfoSeesTheOpenedContextOnce) {
  TFFDecoder d;
  int calls = 0;
  AVFormatContext* seen = nullptr;
  d.OnBeforeFindStreamInfo = [&](qnb::TCustomDecoder& sender, AVFormatContext* ctx) {
    ++calls;
    seen = ctx;
    EXPECT_EQ(&sender, &d);
  };
  ASSERT_TRUE(d.LoadFile(OggFile({44100, 2, 1.0, 96}).string()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, d.Context());
}
