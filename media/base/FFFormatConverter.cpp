#include "media/base/FFFormatConverter.h"

#include <cstring>
#include <stdexcept>

#include "media/loader/FFApi.h"

namespace qnb {

TFormatConverter::TFormatConverter() = default;
TFormatConverter::~TFormatConverter() = default;

void TFormatConverter::SetBitsPixel(int bits) {
  struct Layout {
    int bits;
    AVPixelFormat format;
    int bitsPerPixel;
  };
  static constexpr Layout kLayouts[] = {{8, AV_PIX_FMT_BGR8, 8},
                                        {15, AV_PIX_FMT_BGR555LE, 16},
                                        {16, AV_PIX_FMT_BGR565LE, 16},
                                        {24, AV_PIX_FMT_BGR24, 24},
                                        {32, AV_PIX_FMT_BGRA, 32}};
  for (const Layout& l : kLayouts) {
    if (l.bits != bits) continue;
    layoutBits_ = bits;
    pixelFormat_ = l.format;
    bitsPerPixel_ = l.bitsPerPixel;
    return;
  }
  throw std::invalid_argument("Invalid BitsPixel " + std::to_string(bits));
}

void TFormatConverter::Resize(int width, int height) {
  const int rowBytes = (width * bitsPerPixel_ / 8 + 3) & ~3;
  bitmap_.resize(std::size_t(rowBytes) * height);
  header_ = TPictureHeader{0, width, height, rowBytes, 1, bitsPerPixel_, bitmap_.data()};
}

bool TFormatConverter::PictureToBitmap(const AVFrame* frame) {
  const int w = frame->width, h = frame->height;
  Resize(w, h);
  const bool direct = frame->format == pixelFormat_ && w % 2 == 0 && h % 2 == 0 &&
                      frame->linesize[0] == header_.bytesPerRow;
  if (direct) {
    for (int k = 0; k < h; ++k)
      std::memcpy(header_.pixels + std::size_t(k) * header_.bytesPerRow,
                  frame->data[0] + std::ptrdiff_t(k) * frame->linesize[0], header_.bytesPerRow);
    return true;
  }
  toRGB_.reset(ff::sws_getCachedContext(toRGB_.release(), w, h, AVPixelFormat(frame->format), w, h,
                                        pixelFormat_, scalerFlags_, nullptr, nullptr, nullptr));
  if (!toRGB_) {
    lastError_ = "Cannot initialize the toRGB conversion context";
    return false;
  }
  std::uint8_t* dst[4] = {header_.pixels, nullptr, nullptr, nullptr};
  const int dstStride[4] = {header_.bytesPerRow, 0, 0, 0};
  ff::sws_scale(toRGB_.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
  return true;
}

bool TFormatConverter::BitmapToPicture(AVFrame* frame) {
  fromRGB_.reset(ff::sws_getCachedContext(
      fromRGB_.release(), header_.width, header_.height, pixelFormat_, frame->width, frame->height,
      AVPixelFormat(frame->format), scalerFlags_, nullptr, nullptr, nullptr));
  if (!fromRGB_ || header_.width <= 0) {
    lastError_ = "Cannot initialize the fromRGB conversion context";
    return false;
  }
  const std::uint8_t* src[4] = {header_.pixels, nullptr, nullptr, nullptr};
  const int srcStride[4] = {header_.bytesPerRow, 0, 0, 0};
  ff::sws_scale(fromRGB_.get(), src, srcStride, 0, header_.height, frame->data, frame->linesize);
  return true;
}

}  // namespace qnb
