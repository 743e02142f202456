// A deinterlacer of its own for one decoded video stream, used when the
// input hooks must see deinterlaced pictures: the filter graph deinterlaces
// at its head otherwise, after the hooks. Pictures go in and come out in
// order, one picture late; Send(nullptr) lets the last one out. One thread.
#pragma once

#include "media/base/FFFilterChain.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

class TDeinterlacer {
 public:
  // Whether the pictures are the shape this deinterlacer was made for.
  bool Fits(const AVFrame* frame) const;
  // (Re)makes it for pictures of frame's shape, in time base tb.
  int Open(const AVFrame* frame, AVRational tb);
  bool IsOpen() const { return chain_.IsOpen(); }
  void Close() { chain_.Close(); }

  // Takes a reference to frame (nullptr: the end of the pictures).
  int Send(AVFrame* frame);
  // 0 with a picture in out, AVERROR(EAGAIN) when it needs more,
  // AVERROR_EOF after the end.
  int Receive(AVFrame* out);

 private:
  TFilterChain chain_;
  int width_ = 0, height_ = 0, format_ = -1;
};

}  // namespace qnb
