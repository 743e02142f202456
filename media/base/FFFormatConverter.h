// Moves pictures between library frames and an RGB buffer whose rows are
// padded to 4 bytes (preview and hook pictures).
//
// Owns the RGB buffer and its two cached scalers. One thread at a time (the
// conversion thread that produces the pictures); the libraries must be
// loaded while it converts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

// What the buffer holds: type 0, size, bytes per row, planes 1, depth, pixels.
struct TPictureHeader {
  int type = 0;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  int planes = 1;
  int bitsPerPixel = 0;
  std::uint8_t* pixels = nullptr;
};

class TFormatConverter {
 public:
  TFormatConverter();
  ~TFormatConverter();
  TFormatConverter(const TFormatConverter&) = delete;
  TFormatConverter& operator=(const TFormatConverter&) = delete;

  // 8 (BGR8), 15 (BGR555), 16 (BGR565), 24 (BGR24) or 32 (BGRA, default);
  // other values throw std::invalid_argument "Invalid BitsPixel %d".
  void SetBitsPixel(int bits);
  int BitsPixel() const { return layoutBits_; }
  AVPixelFormat PixelFormat() const { return pixelFormat_; }

  // Resizes the buffer to the frame and fills it: a plain row copy when the
  // frame already has the buffer's format, even sides and the same row size,
  // otherwise through the to-RGB scaler. False with LastError on failure.
  bool PictureToBitmap(const AVFrame* frame);
  // Converts the buffer back into the frame (its format and size) through the
  // from-RGB scaler. False with LastError on failure.
  bool BitmapToPicture(AVFrame* frame);

  const TPictureHeader& Header() const { return header_; }
  const std::string& LastError() const { return lastError_; }

 private:
  void Resize(int width, int height);

  AVPixelFormat pixelFormat_ = AV_PIX_FMT_BGRA;
  int bitsPerPixel_ = 32;
  int layoutBits_ = 32;
  std::vector<std::uint8_t> bitmap_;
  TPictureHeader header_;
  int scalerFlags_ = SWS_BICUBIC;
  SwsContextPtr toRGB_;
  SwsContextPtr fromRGB_;
  std::string lastError_;
};

}  // namespace qnb
