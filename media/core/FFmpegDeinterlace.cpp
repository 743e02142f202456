// -deinterlace ahead of the filter graph, for the input hooks: they must see
// the pictures as the filters get them, deinterlaced.
#include "common/StrFormat.h"
#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"

namespace qnb {

// Decided when the first graph is made and kept: a hook that stops later
// leaves the pictures' path as the graphs were made for.
bool TCustomFFmpeg::DeinterlacesBeforeFilters() const {
  if (deinterlaceFirst_ < 0) deinterlaceFirst_ = DoDeinterlace && AnyInputHook() ? 1 : 0;
  return deinterlaceFirst_ > 0;
}

int TCustomFFmpeg::DeinterlaceThenFilter(TInputStreamRec& ist, AVFrame* frame) {
  TDeinterlacer& deinterlacer = ist.HookDeinterlacer;
  if (!deinterlacer.Fits(frame)) {
    const int ret = deinterlacer.Open(frame, ist.Stream->time_base);
    if (ret < 0) {
      GetLogger().Log(this, llError, ErrorText("Failed to set up the deinterlacer", ret));
      return ret;
    }
  }
  const int ret = deinterlacer.Send(frame);
  ff::av_frame_unref(frame);
  if (ret < 0) {
    GetLogger().Log(this, llError, ErrorText("Failed to deinterlace a picture", ret));
    return ret;
  }
  return PassDeinterlaced(ist, frame);
}

// Every picture the deinterlacer lets out, through the hooks to the filters;
// frame is the space to receive them in.
int TCustomFFmpeg::PassDeinterlaced(TInputStreamRec& ist, AVFrame* frame) {
  for (;;) {
    int ret = ist.HookDeinterlacer.Receive(frame);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    if (ret < 0) return ret;
    const std::int64_t pts =
        frame->pts == AV_NOPTS_VALUE
            ? ist.Pts
            : ff::av_rescale_q(frame->pts, ist.Stream->time_base, AVRational{1, AV_TIME_BASE});
    RunInputHooks(frame, pts);
    ret = PushToFilters(ist, frame);
    ff::av_frame_unref(ist.FilterFrame.get());
    ff::av_frame_unref(frame);
    if (ret < 0) return ret;
  }
}

void TCustomFFmpeg::DrainDeinterlacer(TInputStreamRec& ist) {
  TDeinterlacer& deinterlacer = ist.HookDeinterlacer;
  if (!deinterlacer.IsOpen()) return;
  FramePtr frame(ff::av_frame_alloc());
  // A failure here was logged where it happened; the end still goes on.
  if (frame && deinterlacer.Send(nullptr) >= 0) PassDeinterlaced(ist, frame.get());
  deinterlacer.Close();
}

}  // namespace qnb
