#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "media/loader/FFApi.h"
#include "MediaFixtures.h"
#include "OpenTask.h"

using namespace qnb;
using namespace qnbtest;

namespace {

class OpenInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  }
  TempDir dir;
};

// Copies the packets of `from` into an MPEG-TS file whose muxing delay
// (0.7 s) makes its timestamps start at 1.4 s.
void RemuxToTransportStream(const fs::path& from, const fs::path& to) {
  AVFormatContext* in = nullptr;
  ASSERT_GE(ff::avformat_open_input(&in, from.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(in, nullptr), 0);
  AVFormatContext* out = nullptr;
  ASSERT_GE(ff::avformat_alloc_output_context2(&out, nullptr, "mpegts", to.c_str()), 0);
  AVStream* st = ff::avformat_new_stream(out, nullptr);
  ff::avcodec_parameters_copy(st->codecpar, in->streams[0]->codecpar);
  st->codecpar->codec_tag = 0;
  out->max_delay = 700000;
  ASSERT_GE(ff::avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(ff::avformat_write_header(out, nullptr), 0);
  AVPacket* pkt = ff::av_packet_alloc();
  while (ff::av_read_frame(in, pkt) >= 0) {
    ff::av_packet_rescale_ts(pkt, in->streams[0]->time_base, st->time_base);
    pkt->stream_index = 0;
    ff::av_interleaved_write_frame(out, pkt);
  }
  ff::av_write_trailer(out);
  ff::av_packet_free(&pkt);
  ff::avio_closep(&out->pb);
  ff::avformat_free_context(out);
  ff::avformat_close_input(&in);
}

}  // namespace

TEST_F(OpenInputTest, StartTimeSeeksInContainerTimeAndOffsetsTimestamps) {
  const fs::path ts = dir / "late.ts";
  RemuxToTransportStream(Mp3File({.sampleRate = 44100, .channels = 2, .seconds = 20}), ts);
  OpenTask task;
  ASSERT_EQ(task.OpenInput(ts, " -ss 12.5"), 0) << task.LastErrorText;
  const TInputFileRec& f = *task.InputFiles[0];
  AVFormatContext* ic = f.Context.get();
  ASSERT_NEAR(double(ic->start_time), 1400000.0, 50000.0);
  const int64_t target = 12500000 + ic->start_time;
  EXPECT_EQ(f.StartTime, 12500000);
  EXPECT_EQ(f.TsOffset, -target);
  EXPECT_NEAR(double(task.LongestInput), double(ic->duration - 12500000), 1.0);
  // The next packet comes from the seek target, not from the beginning.
  ic->streams[0]->discard = AVDISCARD_DEFAULT;
  AVPacket* pkt = ff::av_packet_alloc();
  ASSERT_GE(ff::av_read_frame(ic, pkt), 0);
  const double seconds = double(pkt->pts) * av_q2d(ic->streams[pkt->stream_index]->time_base);
  ff::av_packet_free(&pkt);
  EXPECT_NEAR(seconds, target / 1e6, 0.6);
}

TEST_F(OpenInputTest, CodecNameForAudioForcesTheDecoder) {
  const fs::path mp3 = Mp3File({});
  for (const char* decoder : {"mp3", "mp3float"}) {
    OpenTask task;
    ASSERT_EQ(task.OpenInput(mp3, std::string(" -c:a ") + decoder), 0) << task.LastErrorText;
    EXPECT_STREQ(task.InputStreams[0]->Decoder->name, decoder);
    EXPECT_EQ(task.InputFiles[0]->Context->audio_codec_id, AV_CODEC_ID_MP3);
  }
}

TEST_F(OpenInputTest, ForcedDecoderOfWrongTypeOrUnknownNameFails) {
  struct Case {
    const char* options;
    const char* text;
  };
  for (const Case& c : {Case{" -acodec h264", "Invalid decoder type \"h264\""},
                        Case{" -c:a nosuchcodec", "Unknown decoder \"nosuchcodec\""}}) {
    OpenTask task;
    try {
      task.OpenInput(Mp3File({}), c.options);
      ADD_FAILURE() << c.options << " was accepted";
    } catch (const FFmpegException& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_EQ(task.LastErrorText, c.text);
    }
    EXPECT_TRUE(task.InputFiles.empty());
    EXPECT_TRUE(task.InputStreams.empty());
  }
}

TEST_F(OpenInputTest, FileWithoutDurationLeavesLongestInputUnchanged) {
  // An OGG stream read through a pipe cannot be measured.
  const fs::path fifo = dir / "stream.ogg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path ogg = OggFile({});
  std::thread writer([&] {
    std::ifstream in(ogg, std::ios::binary);
    std::ofstream out(fifo, std::ios::binary);
    out << in.rdbuf();
  });
  OpenTask task;
  const int64_t before = task.LongestInput;
  const int r = task.OpenInput(fifo);
  writer.join();
  ASSERT_EQ(r, 0) << task.LastErrorText;
  ASSERT_EQ(task.InputFiles[0]->Context->duration, AV_NOPTS_VALUE);
  EXPECT_EQ(task.LongestInput, before);
}

TEST_F(OpenInputTest, ChannelLayoutIsGuessedUpToTheGuessMaximum) {
  struct Case {
    int channels;
    const char* options;
    uint64_t mask;  // 0: stays without a layout
  };
  for (const Case& c : {Case{2, "", AV_CH_LAYOUT_STEREO}, Case{1, "", AV_CH_LAYOUT_MONO},
                        Case{8, "", AV_CH_LAYOUT_7POINT1}, Case{8, " -guess_layout_max 2", 0},
                        Case{2, " -guess_layout_max 2", AV_CH_LAYOUT_STEREO}}) {
    const fs::path wav = WavFile({.channels = c.channels, .seconds = 0.2});
    OpenTask task;
    ASSERT_EQ(task.OpenInput(wav, c.options), 0) << task.LastErrorText;
    const TInputStreamRec& ist = *task.InputStreams[0];
    const AVChannelLayout& layout = ist.DecoderContext->ch_layout;
    EXPECT_EQ(layout.nb_channels, c.channels);
    EXPECT_EQ(ist.ResampleChannels, c.channels);
    EXPECT_EQ(ist.ResampleChannelLayout, c.mask) << c.channels << c.options;
    EXPECT_EQ(layout.order, c.mask ? AV_CHANNEL_ORDER_NATIVE : AV_CHANNEL_ORDER_UNSPEC);
    EXPECT_EQ(ist.GuessLayoutMax, *c.options ? 2 : INT_MAX);
  }
}

TEST_F(OpenInputTest, UnconsumedFormatOptionFailsOnlyWhenStrict) {
  // A private option of the WAV demuxer means nothing to the MP3 demuxer.
  const fs::path mp3 = Mp3File({});
  OpenTask strict;
  EXPECT_THROW(strict.OpenInput(mp3, " -ignore_length 1"), FFmpegException);
  EXPECT_EQ(strict.LastErrorText, "Option ignore_length not found.");
  EXPECT_TRUE(strict.InputFiles.empty());

  OpenTask lenient;
  lenient.StrictOptions = false;
  EXPECT_EQ(lenient.OpenInput(mp3, " -ignore_length 1"), 0);
  EXPECT_EQ(lenient.LastErrorText, "Option ignore_length not found.");
  ASSERT_EQ(lenient.InputFiles.size(), 1u);
}

TEST_F(OpenInputTest, RecordsDescribeTheFileAndItsStreams) {
  const fs::path mp3 = Mp3File({});
  const fs::path video = VideoFile(VideoContainer::Mkv, true);
  OpenTask task;
  ASSERT_EQ(task.OpenInput(mp3, " -itsoffset 2"), 0);
  ASSERT_EQ(task.OpenInput(video), 1);
  ASSERT_EQ(task.InputFiles.size(), 2u);
  const TInputFileRec& second = *task.InputFiles[1];
  EXPECT_EQ(task.InputFiles[0]->InputTsOffset, 2000000);
  EXPECT_EQ(second.IstIndex, task.InputFiles[0]->StreamCount);
  EXPECT_EQ(second.StreamCount, int(second.Context->nb_streams));
  EXPECT_EQ(second.StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(second.AccurateSeek, 1);
  ASSERT_EQ(int(task.InputStreams.size()), second.IstIndex + second.StreamCount);
  for (int i = 0; i < second.StreamCount; ++i) {
    const TInputStreamRec& ist = *task.InputStreams[second.IstIndex + i];
    EXPECT_EQ(ist.FileIndex, 1);
    EXPECT_EQ(ist.Stream, second.Context->streams[i]);
    EXPECT_EQ(ist.Discard, 1);
    EXPECT_EQ(ist.Stream->discard, AVDISCARD_ALL);  // until an output uses it
    EXPECT_NE(ist.Decoder, nullptr);
    ASSERT_NE(ist.DecoderContext, nullptr);
    EXPECT_EQ(ist.DecoderContext->codec_id, ist.Stream->codecpar->codec_id);
  }
}

TEST_F(OpenInputTest, BeforeFindStreamInfoSeesTheOpenedFile) {
  OpenTask task;
  AVFormatContext* seen = nullptr;
  task.OnBeforeFindStreamInfo = [&](TCustomFFmpegOpt& t, AVFormatContext* ic) {
    EXPECT_EQ(&t, &task);
    EXPECT_TRUE(t.InputFiles.empty());
    seen = ic;
  };
  ASSERT_EQ(task.OpenInput(Mp3File({})), 0);
  EXPECT_EQ(seen, task.InputFiles[0]->Context.get());
}

TEST_F(OpenInputTest, UnreadableInputsFailWithTheirReason) {
  const fs::path missing = dir / "missing.mp3";
  const fs::path empty = BrokenFile(BrokenKind::EmptyMp3);
  const fs::path text = BrokenFile(BrokenKind::TextAsWav);
  struct Case {
    fs::path file;
    std::string reason;
  };
  for (const Case& c : {Case{missing, "No such file or directory"},
                        Case{empty, "Invalid data found when processing input"},
                        Case{text, "Invalid data found when processing input"}}) {
    OpenTask task;
    const int r = task.OpenInput(c.file);
    EXPECT_LT(r, 0) << c.file;
    EXPECT_EQ(task.LastErrorText, ErrorText(c.file.string(), r));
    EXPECT_NE(task.LastErrorText.find(c.reason), std::string::npos) << task.LastErrorText;
    EXPECT_TRUE(task.InputFiles.empty());
  }
}

TEST_F(OpenInputTest, InputWithoutReadPermissionFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path locked = dir / "locked.mp3";
  fs::copy_file(Mp3File({}), locked);
  fs::permissions(locked, fs::perms::none);
  OpenTask task;
  EXPECT_LT(task.OpenInput(locked), 0);
  EXPECT_EQ(task.LastErrorText, locked.string() + ": Permission denied");
}

TEST_F(OpenInputTest, UnknownInputFormatFails) {
  OpenTask task;
  EXPECT_EQ(task.OpenInput(Mp3File({}), " -f nosuchformat"), AVERROR(EINVAL));
  EXPECT_EQ(task.LastErrorText, "Unknown input format: \"nosuchformat\"");
}

TEST_F(OpenInputTest, EncodingOptionOnAnInputClosesTheFile) {
  OpenTask task;
  const fs::path mp3 = Mp3File({});
  EXPECT_EQ(task.OpenInput(mp3, " -compression_level 5"), AVERROR(EINVAL));
  EXPECT_EQ(task.LastErrorText.rfind("Codec AVOption compression_level (", 0), 0u)
      << task.LastErrorText;
  EXPECT_NE(task.LastErrorText.find(") specified for input file #0 (" + mp3.string() +
                                    ") is not a decoding option."),
            std::string::npos)
      << task.LastErrorText;
  ASSERT_EQ(task.InputFiles.size(), 1u);
  EXPECT_EQ(task.InputFiles[0]->Context, nullptr);
  // A video decoding option on an audio file is only a warning.
  OpenTask other;
  EXPECT_EQ(other.OpenInput(mp3, " -skip_loop_filter all"), 0) << other.LastErrorText;
}
