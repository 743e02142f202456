// Subtitles: decoded events are encoded again for every output stream they
// feed, with their display times turned into packet timestamps.
#include <memory>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

constexpr AVRational Microseconds{1, AV_TIME_BASE};
constexpr AVRational Milliseconds{1, 1000};
// Room for one encoded subtitle event.
constexpr int kSubtitleBufferSize = 1024 * 1024;

struct SubtitleFree {
  void operator()(AVSubtitle* sub) const { ff::avsubtitle_free(sub); }
};

}  // namespace

int TCustomFFmpeg::DecodeSubtitle(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput) {
  if (!pkt) return 0;  // text decoders hold nothing back
  AVSubtitle sub{};
  int got = 0;
  const int ret = ff::avcodec_decode_subtitle2(ist.DecoderContext.get(), &sub, &got,
                                               const_cast<AVPacket*>(pkt));
  if (ret < 0) {
    ++DecodeErrors;
    return ret;
  }
  if (!got) return 0;
  const std::unique_ptr<AVSubtitle, SubtitleFree> owner(&sub);
  ++DecodedFrames;
  ++loopProgress_;
  ist.FramesDecoded += 1;
  gotOutput = true;
  if (sub.pts == AV_NOPTS_VALUE) sub.pts = ist.Pts;
  const int index = InputStreamIndex(ist);
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    if (ost.SourceIndex != index || !ost.EncodingNeeded || ost.Finished) continue;
    if (!ost.Encoder || ost.Encoder->type != AVMEDIA_TYPE_SUBTITLE) continue;
    AVSubtitle copy = sub;  // shares the rectangles; only the times change
    EncodeSubtitle(*OutputFiles[ost.FileIndex], ost, copy);
  }
  return 0;
}

void TCustomFFmpeg::EncodeSubtitle(TOutputFileRec& of, TOutputStreamRec& ost, AVSubtitle& sub) {
  AVCodecContext* enc = ost.EncoderContext.get();
  const std::int64_t start = of.StartTime == AV_NOPTS_VALUE ? 0 : of.StartTime;
  const std::int64_t at =
      sub.pts + ff::av_rescale_q(sub.start_display_time, Milliseconds, Microseconds);
  const std::int64_t length = sub.end_display_time > sub.start_display_time
                                  ? sub.end_display_time - sub.start_display_time
                                  : 0;
  if (at + ff::av_rescale_q(length, Milliseconds, Microseconds) <= start) return;
  ost.SyncOpts = ff::av_rescale_q(at - start, Microseconds, enc->time_base);
  if (!CheckRecordingTime(ost)) return;
  sub.pts = at - start;
  sub.start_display_time = 0;
  sub.end_display_time = std::uint32_t(length);
  if (!encodedPacket_) encodedPacket_.reset(ff::av_packet_alloc());
  AVPacket* pkt = encodedPacket_.get();
  if (!pkt || ff::av_new_packet(pkt, kSubtitleBufferSize) < 0) RaiseFatal("av_malloc failed");
  const int size = ff::avcodec_encode_subtitle(enc, pkt->data, kSubtitleBufferSize, &sub);
  if (size < 0) {
    ff::av_packet_unref(pkt);
    RaiseFatal("Subtitle encoding failed");
  }
  if (size == 0) {  // an event without text: nothing to show
    ff::av_packet_unref(pkt);
    return;
  }
  ff::av_shrink_packet(pkt, size);
  const AVRational tb = ost.Stream->time_base;
  pkt->pts = pkt->dts = ff::av_rescale_q(at - start, Microseconds, tb);
  pkt->duration = ff::av_rescale_q(length, Milliseconds, tb);
  ost.FramesEncoded++;
  WriteFrame(of.Context.get(), pkt, ost);
}

}  // namespace qnb
