#include "media/base/FFFileNames.h"

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "media/base/FFTextUtils.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnb;
using namespace qnbtest;

TEST(FileNames, WideNamesBecomeUtf8AndBack) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"/music/a.mp3", "/music/a.mp3"},
      {L"/m\u00fcsik/\u65e5\u672c \u00f1.ogg",
       "/m\xc3\xbcsik/\xe6\x97\xa5\xe6\x9c\xac \xc3\xb1.ogg"},
      {L"/x/\U0001F3B5.wav", "/x/\xf0\x9f\x8e\xb5.wav"},
      {L"http://host/a b.mp3", "http://host/a b.mp3"},
      {L"/x/img%03d.png", "/x/img%03d.png"},  // image names are no longer wrapped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeFFmpegFileName(c.wide), c.utf8);
    EXPECT_EQ(FFmpegFileNameToWide(c.utf8), c.wide);
  }
  EXPECT_EQ(FFmpegFileNameToWide("a\xff"
                                 "b"),
            L"a\ufffdb");                                  // not UTF-8
  EXPECT_EQ(FFmpegFileNameToWide("\xe6\x97"), L"\ufffd");  // cut sequence
  EXPECT_EQ(MakeFFmpegFileName(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
}

TEST(FileNames, ImageNamesByExtension) {
  for (const char* yes : {"a%03d.png", "/x/B.JPG", "f.Tiff", "p.mpg1-img", "q.y"})
    EXPECT_TRUE(IsImageFileName(yes)) << yes;
  for (const char* no : {"a.mp3", "png", "/x.png/a", "a.pngx", ""})
    EXPECT_FALSE(IsImageFileName(no)) << no;
}

TEST(FileNames, NonAsciiNameOpensThroughTheSlots) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  TempDir dir;
  const std::wstring wide = FFmpegFileNameToWide(dir.path().string()) +
                            L"/Gr\u00fc\u00dfe \u65e5\u672c \u00e9t\u00e9.wav";
  WriteWav(fs::path(MakeFFmpegFileName(wide)), ToneShape{});
  AVFormatContext* ctx = nullptr;
  const int r = ff::avformat_open_input(&ctx, MakeFFmpegFileName(wide).c_str(), nullptr, nullptr);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(FFmpegFileNameToWide(ctx->url), wide);
  EXPECT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
  ASSERT_EQ(ctx->nb_streams, 1u);
  EXPECT_EQ(CodecDisplayName(ctx->streams[0]->codecpar, false),
            "pcm_s16le(PCM signed 16-bit little-endian)");
  EXPECT_EQ(MediaTypeName(ctx->streams[0]->codecpar->codec_type), "Audio");
  ff::avformat_close_input(&ctx);
}

TEST(TextHelpers, TimesDurationsNamesValues) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  EXPECT_EQ(TimeToText(0), "00:00:00.005");
  EXPECT_EQ(TimeToText(AV_NOPTS_VALUE), "N/A");
  EXPECT_EQ(TimeToText(3'723'456'000), "01:02:03.461");
  EXPECT_EQ(TimeToText(90, AVRational{1, 1}), "00:01:30.005");
  EXPECT_EQ(TimeToText(44100, AVRational{1, 44100}), "00:00:01.005");
  EXPECT_EQ(FrameDuration(AVRational{25, 1}), 40000);
  EXPECT_EQ(FrameDuration(AVRational{30000, 1001}), 33366);
  EXPECT_EQ(FrameDuration(AVRational{0, 1}), 40000);
  const char* types[] = {"Video", "Audio", "Data", "Subtitle", "Attachment", "Unknown", "Unknown"};
  for (int t = 0; t < 7; ++t) EXPECT_EQ(MediaTypeName(t == 6 ? -1 : t), types[t]);

  AVDictionary* dict = nullptr;
  ff::av_dict_set(&dict, "title", "Song", 0);
  EXPECT_EQ(DictValue(dict, "title", "-"), "Song");
  EXPECT_EQ(DictValue(dict, "TITLE", "-"), "-");
  EXPECT_EQ(DictValue(dict, "tit", "-"), "-");
  ff::av_dict_free(&dict);

  AVCodecParameters* par = ff::avcodec_parameters_alloc();
  par->codec_id = AV_CODEC_ID_MP3;
  EXPECT_EQ(CodecDisplayName(par, true).substr(0, 11), "libmp3lame(");
  par->codec_id = AV_CODEC_ID_NONE;
  par->codec_tag = MKTAG('a', 'b', 'c', 'd');
  EXPECT_EQ(CodecDisplayName(par, false), "abcd / 0x64636261");
  par->codec_tag = 0x01;
  EXPECT_EQ(CodecDisplayName(par, false), "0x0001");
  ff::avcodec_parameters_free(&par);
}
