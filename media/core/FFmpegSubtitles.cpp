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

}  // namespace

int TCustomFFmpeg::DecodeSubtitle(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput) {
  if (!pkt) {  // text decoders hold nothing back; a held subtitle goes out as it is
    if (const SubtitlePtr last = std::move(ist.HeldSubtitle)) SendSubtitle(ist, *last);
    EndCanvas(ist);
    return 0;
  }
  SubtitlePtr sub(new AVSubtitle{});
  int got = 0;
  const int ret = ff::avcodec_decode_subtitle2(ist.DecoderContext.get(), sub.get(), &got,
                                               const_cast<AVPacket*>(pkt));
  if (ret < 0) {
    ++DecodeErrors;
    return ret;
  }
  if (!got) return 0;
  ++DecodedFrames;
  ++loopProgress_;
  ist.FramesDecoded += 1;
  gotOutput = true;
  if (sub->pts == AV_NOPTS_VALUE) sub->pts = ist.Pts;
  // The canvas shows each subtitle at once: the next one replaces it anyway.
  DrawSubtitle(ist, *sub);
  if (ist.FixSubDuration) {
    // The previous subtitle goes out now, shown at most until this one starts.
    SubtitlePtr previous = std::move(ist.HeldSubtitle);
    ist.HeldSubtitle = std::move(sub);
    if (!previous || !ShortenSubtitle(*previous, *ist.HeldSubtitle)) return 0;
    sub = std::move(previous);
  }
  SendSubtitle(ist, *sub);
  return 0;
}

// Ends sub where next starts; false when nothing of it is left to show.
bool TCustomFFmpeg::ShortenSubtitle(AVSubtitle& sub, const AVSubtitle& next) {
  const std::int64_t nextStart =
      ff::av_rescale_q(next.pts - sub.pts, Microseconds, Milliseconds) + next.start_display_time;
  if (nextStart >= std::int64_t(sub.end_display_time)) return true;
  const bool nothingLeft = nextStart <= std::int64_t(sub.start_display_time);
  GetLogger().Log(this, llVerbose,
                  Format("Subtitle duration reduced from %u to %lld%s", sub.end_display_time,
                         static_cast<long long>(nextStart), nothingLeft ? ", dropping it" : ""));
  if (nothingLeft) return false;
  sub.end_display_time = std::uint32_t(nextStart);
  return true;
}

// Encodes the subtitle for every output stream it feeds.
void TCustomFFmpeg::SendSubtitle(TInputStreamRec& ist, const AVSubtitle& sub) {
  const int index = InputStreamIndex(ist);
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    if (ost.SourceIndex != index || !ost.EncodingNeeded || ost.Finished) continue;
    if (!ost.Encoder || ost.Encoder->type != AVMEDIA_TYPE_SUBTITLE) continue;
    AVSubtitle copy = sub;  // shares the rectangles; only the times change
    EncodeSubtitle(*OutputFiles[ost.FileIndex], ost, copy);
  }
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
