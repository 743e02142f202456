#include "media/core/FFDeinterlacer.h"

#include "common/StrFormat.h"
#include "media/loader/FFApi.h"

namespace qnb {

bool TDeinterlacer::Fits(const AVFrame* frame) const {
  return graph_ && frame->width == width_ && frame->height == height_ && frame->format == format_;
}

int TDeinterlacer::Open(const AVFrame* frame, AVRational tb) {
  Close();
  graph_.reset(ff::avfilter_graph_alloc());
  if (!graph_) return AVERROR(ENOMEM);
  const AVRational sar =
      frame->sample_aspect_ratio.den ? frame->sample_aspect_ratio : AVRational{0, 1};
  const std::string args =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
             frame->height, frame->format, tb.num, tb.den, sar.num, sar.den);
  AVFilterContext* yadif = nullptr;
  int ret = ff::avfilter_graph_create_filter(&source_, ff::avfilter_get_by_name("buffer"), "in",
                                             args.c_str(), nullptr, graph_.get());
  if (ret >= 0)
    ret = ff::avfilter_graph_create_filter(&yadif, ff::avfilter_get_by_name("yadif"), "deinterlace",
                                           "", nullptr, graph_.get());
  if (ret >= 0)
    ret = ff::avfilter_graph_create_filter(&sink_, ff::avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_.get());
  if (ret >= 0) ret = ff::avfilter_link(source_, 0, yadif, 0);
  if (ret >= 0) ret = ff::avfilter_link(yadif, 0, sink_, 0);
  if (ret >= 0) ret = ff::avfilter_graph_config(graph_.get(), nullptr);
  if (ret < 0) {
    Close();
    return ret;
  }
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  return 0;
}

void TDeinterlacer::Close() {
  graph_.reset();
  source_ = sink_ = nullptr;
  width_ = height_ = 0;
  format_ = -1;
}

int TDeinterlacer::Send(AVFrame* frame) {
  return ff::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TDeinterlacer::Receive(AVFrame* out) { return ff::av_buffersink_get_frame(sink_, out); }

}  // namespace qnb
