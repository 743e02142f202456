// Video decoding: pictures out of the decoder with their best-effort
// timestamps into the filter graphs, which are rebuilt when the picture size
// or format changes.
#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

constexpr AVRational Microseconds{1, AV_TIME_BASE};
// A decoder being drained holds at most a few frames per thread; more
// failures than this mean it will never report its end.
constexpr int kMaxDrainErrors = 64;

const char* PixFmtName(int format) {
  const char* name = ff::av_get_pix_fmt_name(AVPixelFormat(format));
  return name ? name : "none";
}

// One picture's length in microseconds: the packet's or the frame rate's.
std::int64_t FrameDuration(const TInputStreamRec& ist, std::int64_t duration) {
  if (duration > 0) return ff::av_rescale_q(duration, ist.Stream->time_base, Microseconds);
  AVRational fr = ist.FrameRate;
  if (!fr.num) fr = ist.DecoderContext->framerate;
  if (!fr.num) fr = ist.Stream->avg_frame_rate;
  if (fr.num <= 0 || fr.den <= 0) return 0;
  return ff::av_rescale_q(1, av_inv_q(fr), Microseconds);
}

}  // namespace

void TCustomFFmpeg::AdvanceVideoDts(TInputStreamRec& ist, const AVPacket* pkt) {
  if (!pkt) return;
  ist.NextDts += FrameDuration(ist, pkt->duration);
}

int TCustomFFmpeg::DecodeVideo(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput) {
  if (!ist.DecodedFrame) ist.DecodedFrame.reset(ff::av_frame_alloc());
  if (!ist.FilterFrame) ist.FilterFrame.reset(ff::av_frame_alloc());
  if (!ist.DecodedFrame || !ist.FilterFrame) return AVERROR(ENOMEM);
  AVCodecContext* dec = ist.DecoderContext.get();
  int ret = ff::avcodec_send_packet(dec, pkt);
  if (ret == AVERROR_EOF && !pkt) ret = 0;  // already draining
  if (ret < 0) {
    ++DecodeErrors;
    if (!pkt) SignalFiltersEof(ist);
    return ret;
  }
  AVFrame* frame = ist.DecodedFrame.get();
  int drainErrors = 0;
  for (;;) {
    ret = ff::avcodec_receive_frame(dec, frame);
    if (ret == AVERROR(EAGAIN)) return 0;
    if (ret == AVERROR_EOF) {
      SignalFiltersEof(ist);
      return 0;
    }
    if (ret < 0) {
      ++DecodeErrors;
      if (pkt) return ret;
      // Draining: a damaged picture must not keep the end from the filters.
      NoteDecodeError(ist, ret);
      if (++drainErrors < kMaxDrainErrors) continue;
      SignalFiltersEof(ist);
      return ret;
    }
    ++DecodedFrames;
    ++loopProgress_;
    gotOutput = true;
    ret = HandleDecodedVideo(ist, frame);
    if (ret < 0) return ret;
  }
}

void TCustomFFmpeg::CheckVideoFormatChange(TInputStreamRec& ist, const AVFrame* frame) {
  if (frame->width == ist.ResampleWidth && frame->height == ist.ResampleHeight &&
      frame->format == ist.ResamplePixFmt)
    return;
  GetLogger().Log(this, llInfo,
                  Format("Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d "
                         "fmt:%s",
                         ist.FileIndex, ist.Stream->index, ist.ResampleWidth, ist.ResampleHeight,
                         PixFmtName(ist.ResamplePixFmt), frame->width, frame->height,
                         PixFmtName(frame->format)));
  ist.ResampleWidth = frame->width;
  ist.ResampleHeight = frame->height;
  ist.ResamplePixFmt = frame->format;
  // The pictures of the old shape still in the deinterlacer go first.
  DrainDeinterlacer(ist);
  for (auto& fg : FilterGraphs)
    if (IsStreamInGraph(*fg, ist) && ConfigureGraph(*this, *fg) < 0)
      RaiseFatal("Error reinitializing filters!", TFailureKind::FilterFailed);
}

int TCustomFFmpeg::HandleDecodedVideo(TInputStreamRec& ist, AVFrame* frame) {
  const AVCodecContext* dec = ist.DecoderContext.get();
  const int demuxerDelay = ist.Stream->codecpar->video_delay;
  if (dec->has_b_frames > demuxerDelay && !ist.ShowedMultiPacketWarning) {
    GetLogger().Log(this, llVerbose,
                    Format("has_b_frames is larger in decoder than demuxer %d > %d",
                           dec->has_b_frames, demuxerDelay));
    ist.ShowedMultiPacketWarning = 1;
  }
  if (frame->width <= 0 || frame->height <= 0)
    RaiseFatal(Format("the decoder \"%s\" return bad result.", dec->codec->name));
  if (frame->width != dec->width || frame->height != dec->height || frame->format != dec->pix_fmt)
    GetLogger().Log(this, llDebug,
                    Format("Frame parameters mismatch context %d,%d,%d != %d,%d,%d", frame->width,
                           frame->height, frame->format, dec->width, dec->height, dec->pix_fmt));
  ist.FramesDecoded += 1;
  // Timestamps in the stream's time base (the decoder's packet time base).
  const AVRational tb = ist.Stream->time_base;
  std::int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = frame->pts;
  if (ts != AV_NOPTS_VALUE)
    ist.Pts = ff::av_rescale_q(ts, tb, Microseconds);
  else
    ist.Pts = ist.NextPts;
  frame->pts = ff::av_rescale_q(ist.Pts, Microseconds, tb);
  ist.NextPts = ist.Pts + FrameDuration(ist, frame->pkt_duration);
  // A forced input rate numbers the pictures: each lasts one tick of it.
  if (ist.FrameRate.num) frame->pkt_duration = 1;
  CheckVideoFormatChange(ist, frame);
  CanvasHeartbeat(ist, ist.Pts);
  int ret = 0;
  if (DeinterlacesBeforeFilters()) {
    ret = DeinterlaceThenFilter(ist, frame);
  } else {
    RunInputHooks(frame, ist.Pts);
    ret = PushToFilters(ist, frame);
  }
  ff::av_frame_unref(ist.FilterFrame.get());
  ff::av_frame_unref(frame);
  return ret;
}

}  // namespace qnb
