#include <gtest/gtest.h>

#include <memory>

#include "media/base/FFFormatConverter.h"
#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnb;

namespace {

FramePtr MakeFrame(AVPixelFormat format, int w, int h) {
  FramePtr f(ff::av_frame_alloc());
  f->format = format;
  f->width = w;
  f->height = h;
  EXPECT_EQ(ff::av_frame_get_buffer(f.get(), 0), 0);
  return f;
}

}  // namespace

TEST(FormatConverter, OddYuvPictureConvertedIntoPaddedRows) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  FramePtr yuv = MakeFrame(AV_PIX_FMT_YUV420P, 33, 17);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? 9 : 17); ++y)
      std::memset(yuv->data[p] + y * yuv->linesize[p], p ? 128 : 200, p ? 17 : 33);
  TFormatConverter conv;
  conv.SetBitsPixel(24);
  ASSERT_TRUE(conv.PictureToBitmap(yuv.get())) << conv.LastError();
  const TPictureHeader& h = conv.Header();
  EXPECT_EQ(h.width, 33);
  EXPECT_EQ(h.height, 17);
  EXPECT_EQ(h.bytesPerRow, 100);  // 99 bytes padded to a multiple of 4
  EXPECT_EQ(h.bitsPerPixel, 24);
  // Grey in, grey out: every channel of the last pixel of the last row.
  const std::uint8_t* last = h.pixels + 16 * h.bytesPerRow + 32 * 3;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(last[c], 214, 6);

  FramePtr back = MakeFrame(AV_PIX_FMT_YUV420P, 33, 17);
  ASSERT_TRUE(conv.BitmapToPicture(back.get())) << conv.LastError();
  EXPECT_NEAR(back->data[0][16 * back->linesize[0] + 32], 200, 4);
}

TEST(FormatConverter, MatchingPictureCopiedRowByRow) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  FramePtr bgra = MakeFrame(AV_PIX_FMT_BGRA, 4, 2);
  ASSERT_EQ(bgra->linesize[0] % 16, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x)
      bgra->data[0][y * bgra->linesize[0] + x] = std::uint8_t(y * 16 + x);
  TFormatConverter conv;  // 32 bits by default
  ASSERT_TRUE(conv.PictureToBitmap(bgra.get()));
  EXPECT_EQ(conv.Header().bytesPerRow, 16);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(conv.Header().pixels[i], i);
}

TEST(FormatConverter, BitDepths) {
  TFormatConverter conv;
  const std::pair<int, AVPixelFormat> ok[] = {{8, AV_PIX_FMT_BGR8},
                                              {15, AV_PIX_FMT_BGR555LE},
                                              {16, AV_PIX_FMT_BGR565LE},
                                              {24, AV_PIX_FMT_BGR24},
                                              {32, AV_PIX_FMT_BGRA}};
  for (const auto& [bits, format] : ok) {
    conv.SetBitsPixel(bits);
    EXPECT_EQ(conv.PixelFormat(), format);
  }
  try {
    conv.SetBitsPixel(12);
    FAIL() << "accepted 12";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
  }
  EXPECT_EQ(conv.BitsPixel(), 32);
}
