#include "media/core/FFDeinterlacer.h"

#include "common/StrFormat.h"
#include "media/loader/FFApi.h"

namespace qnb {

bool TDeinterlacer::Fits(const AVFrame* frame) const {
  return IsOpen() && frame->width == width_ && frame->height == height_ && frame->format == format_;
}

int TDeinterlacer::Open(const AVFrame* frame, AVRational tb) {
  const AVRational sar =
      frame->sample_aspect_ratio.den ? frame->sample_aspect_ratio : AVRational{0, 1};
  const std::string args =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
             frame->height, frame->format, tb.num, tb.den, sar.num, sar.den);
  const int rc = chain_.Open(AVMEDIA_TYPE_VIDEO, args, "yadif");
  if (rc < 0) return rc;
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  return 0;
}

int TDeinterlacer::Send(AVFrame* frame) {
  return ff::av_buffersrc_add_frame_flags(chain_.Source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TDeinterlacer::Receive(AVFrame* out) { return ff::av_buffersink_get_frame(chain_.Sink, out); }

}  // namespace qnb
