// Picture subtitles as a video filter input: every subtitle is drawn onto a
// transparent canvas that goes to the filters when the subtitle starts, and
// again for every picture of the video beside it (so that a filter which
// waits for both inputs, such as an overlay, never holds the video back),
// cleared when the subtitle ends.
#include <algorithm>
#include <cstring>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

constexpr std::int64_t kMicrosecondsPerMs = 1000;

// Copies one rectangle's palette pictures onto the canvas, cut to its edges.
// The palette holds native 32-bit ARGB values, the canvas' own format.
void PaintRect(AVFrame* canvas, const AVSubtitleRect& r) {
  if (r.type != SUBTITLE_BITMAP || !r.data[0] || !r.data[1]) return;
  const auto* palette = reinterpret_cast<const std::uint32_t*>(r.data[1]);
  const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, canvas->width);
  const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, canvas->height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* src = r.data[0] + std::ptrdiff_t(y - r.y) * r.linesize[0];
    auto* dst =
        reinterpret_cast<std::uint32_t*>(canvas->data[0] + std::ptrdiff_t(y) * canvas->linesize[0]);
    for (int x = x0; x < x1; ++x)
      if (src[x - r.x] < r.nb_colors) dst[x] = palette[src[x - r.x]];
  }
}

bool Fits(const AVFrame* canvas, const AVSubtitleRect& r) {
  return r.x >= 0 && r.y >= 0 && r.x + r.w <= canvas->width && r.y + r.h <= canvas->height;
}

}  // namespace

bool TCustomFFmpeg::ClearCanvas(TInputStreamRec& ist) {
  if (!ist.Canvas) {
    ist.Canvas.reset(ff::av_frame_alloc());
    AVFrame* f = ist.Canvas.get();
    if (!f) return false;
    f->format = AV_PIX_FMT_RGB32;
    f->width = ist.CanvasWidth;
    f->height = ist.CanvasHeight;
    if (ff::av_frame_get_buffer(f, 0) < 0) return false;
  }
  // Copies still queued in the filters keep the picture they were sent with.
  AVFrame* f = ist.Canvas.get();
  if (ff::av_frame_make_writable(f) < 0) return false;
  for (int y = 0; y < f->height; ++y)
    std::memset(f->data[0] + std::ptrdiff_t(y) * f->linesize[0], 0, std::size_t(f->width) * 4);
  return true;
}

// Sends a reference to the canvas at pts (microseconds), never before the
// previous one: the filters need rising timestamps.
void TCustomFFmpeg::SendCanvas(TInputStreamRec& ist, std::int64_t pts) {
  if (ist.CanvasSentPts != kNoTimestamp) pts = std::max(pts, ist.CanvasSentPts + 1);
  ist.CanvasSentPts = pts;
  AVFrame* f = ist.Canvas.get();
  f->pts = pts;
  for (TInputFilterRec* in : ist.Filters) {
    if (!in->FilterContext) continue;
    const int ret = ff::av_buffersrc_add_frame_flags(
        in->FilterContext, f, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0 && ret != AVERROR_EOF)
      RaiseFatal(ErrorText("Failed to inject frame into filter network", ret),
                 TFailureKind::FilterFailed);
  }
  ++loopProgress_;
}

void TCustomFFmpeg::DrawSubtitle(TInputStreamRec& ist, const AVSubtitle& sub) {
  if (ist.Filters.empty() || ist.CanvasWidth <= 0 || ist.CanvasClosed) return;
  if (!ClearCanvas(ist)) RaiseFatal("Cannot allocate the subtitle canvas");
  AVFrame* canvas = ist.Canvas.get();
  for (unsigned i = 0; i < sub.num_rects; ++i) {
    const AVSubtitleRect& r = *sub.rects[i];
    if (!Fits(canvas, r) && !ist.CanvasCutWarned++)
      GetLogger().Log(this, llWarning,
                      Format("A subtitle picture of stream #%d:%d (%dx%d at %d,%d) does not fit "
                             "the %dx%d canvas and is cut",
                             ist.FileIndex, ist.Stream->index, r.w, r.h, r.x, r.y, canvas->width,
                             canvas->height));
    PaintRect(canvas, r);
  }
  const std::int64_t start = sub.pts + sub.start_display_time * kMicrosecondsPerMs;
  // No end (or an unknown one): shown until the next subtitle replaces it.
  const bool ends = sub.num_rects > 0 && sub.end_display_time > sub.start_display_time &&
                    sub.end_display_time != UINT32_MAX;
  SendCanvas(ist, start);
  ist.CanvasEnd = ends ? sub.pts + sub.end_display_time * kMicrosecondsPerMs : kNoTimestamp;
}

void TCustomFFmpeg::CanvasHeartbeat(const TInputStreamRec& video, std::int64_t pts) {
  const TInputFileRec& f = *InputFiles[video.FileIndex];
  for (int i = 0; i < f.StreamCount; ++i) {
    TInputStreamRec& ist = *InputStreams[f.IstIndex + i];
    if (&ist == &video || ist.Filters.empty() || ist.CanvasWidth <= 0 ||
        ist.DecoderContext->codec_type != AVMEDIA_TYPE_SUBTITLE || ist.CanvasClosed)
      continue;
    if (ist.CanvasEnd != kNoTimestamp && ist.CanvasEnd <= pts) {
      if (!ClearCanvas(ist)) RaiseFatal("Cannot allocate the subtitle canvas");
      SendCanvas(ist, ist.CanvasEnd);
      ist.CanvasEnd = kNoTimestamp;
    }
    if (!ist.Canvas && !ClearCanvas(ist)) RaiseFatal("Cannot allocate the subtitle canvas");
    // Valid up to just before this picture: a subtitle that starts with it
    // may still be on its way (its packet can come after the picture's).
    if (ist.CanvasSentPts == kNoTimestamp || ist.CanvasSentPts < pts - 1) SendCanvas(ist, pts - 1);
  }
}

void TCustomFFmpeg::EndCanvas(TInputStreamRec& ist) {
  if (ist.Filters.empty() || ist.CanvasClosed) return;
  // A subtitle with an end is not repeated past it by the filters.
  if (ist.CanvasEnd != kNoTimestamp && ist.Canvas) {
    if (!ClearCanvas(ist)) RaiseFatal("Cannot allocate the subtitle canvas");
    SendCanvas(ist, ist.CanvasEnd);
  }
  ist.CanvasEnd = kNoTimestamp;
  ist.CanvasClosed = 1;
  SignalFiltersEof(ist);
}

}  // namespace qnb
