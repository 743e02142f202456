// Join mode: several input files written one after another into one output.
// Each input file is a segment with its own output stream records; the
// library stream and the encoder are shared by all segments.
#include <algorithm>
#include <cmath>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {
constexpr AVRational Microseconds{1, AV_TIME_BASE};
}

// A drained encoder cannot take frames again: the next segment gets a fresh
// encoder context opened with the same parameters.
void TCustomFFmpeg::ReopenSharedEncoder(TOutputStreamRec& ost) {
  const SharedCodecContext old = ost.EncoderContext;
  AVCodecContext* fresh = ff::avcodec_alloc_context3(ost.Encoder);
  if (!fresh) RaiseFatal("Error allocating the encoding context.");
  SharedCodecContext next = MakeSharedCodecContext(fresh);
  fresh->codec_type = old->codec_type;
  fresh->codec_id = old->codec_id;
  fresh->bit_rate = old->bit_rate;
  fresh->flags = old->flags;
  fresh->global_quality = old->global_quality;
  fresh->sample_fmt = old->sample_fmt;
  fresh->sample_rate = old->sample_rate;
  fresh->time_base = old->time_base;
  fresh->max_b_frames = old->max_b_frames;
  ff::av_channel_layout_copy(&fresh->ch_layout, &old->ch_layout);
  TDict opts = JoinEncoderOpts[&ost];
  const int ret = ff::avcodec_open2(fresh, ost.Encoder, opts.Ref());
  if (ret < 0) {
    if (ret == AVERROR_EXPERIMENTAL) AbortExperimental();
    RaiseFatal(
        Format("Error while opening encoder for output stream #%d:%d (%s) - maybe "
               "incorrect parameters such as bit_rate, rate, width or height. %s",
               ost.FileIndex, ost.Index, MediaTypeDisplayName(fresh->codec_type), SeeLogText));
  }
  OpenEncoders.Remove(&ost);
  for (auto& other : OutputStreams)
    if (other->EncoderContext == old) other->EncoderContext = next;
  OpenEncoders.Insert(&ost);
}

// The sources of the ending segment's graphs have seen the end of their
// input; running the graphs to their end releases the samples still held
// back for a fixed-size frame, so that the segment is encoded completely.
void TCustomFFmpeg::DrainSegmentGraphs() {
  for (int i = FirstStream; i <= LastStream; ++i) {
    const TOutputFilterRec* out = OutputStreams[i]->Filter;
    if (!out || !out->Owner || !out->Owner->Graph) continue;
    while (ff::avfilter_graph_request_oldest(out->Owner->Graph.get()) >= 0) ReapFilters();
  }
  ReapFilters();
}

// Packets of a joined stream keep one strictly increasing timeline. A reopened
// encoder dates its first packets before its first frame by its delay; the
// whole segment then moves behind the previous segment's last packet instead
// of overlapping it (overlapping packets would repeat timestamps).
void TCustomFFmpeg::KeepJoinedTimeline(TOutputStreamRec& ost, AVPacket* pkt) {
  if (ost.SegmentShift == AV_NOPTS_VALUE) {
    ost.SegmentShift = 0;
    if (ost.LastWrittenEnd != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE &&
        pkt->pts < ost.LastWrittenEnd)
      ost.SegmentShift = ost.LastWrittenEnd - pkt->pts;
  }
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += ost.SegmentShift;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += ost.SegmentShift;
  if (ost.LastWrittenPts != AV_NOPTS_VALUE && pkt->pts <= ost.LastWrittenPts)
    pkt->pts = ost.LastWrittenPts + 1;
  ost.LastWrittenPts = pkt->pts;
  if (ost.LastWrittenDts != AV_NOPTS_VALUE && pkt->dts <= ost.LastWrittenDts)
    pkt->dts = ost.LastWrittenDts + 1;
  ost.LastWrittenDts = pkt->dts;
  if (pkt->pts != AV_NOPTS_VALUE)
    ost.LastWrittenEnd = pkt->pts + std::max<std::int64_t>(pkt->duration, 0);
}

int TCustomFFmpeg::SwitchSegment(int fileIndex) {
  TInputFileRec& f = *InputFiles[fileIndex];
  ++loopProgress_;
  for (int i = 0; i < f.StreamCount; ++i) {
    TInputStreamRec& ist = *InputStreams[f.IstIndex + i];
    if (!ist.DecodingNeeded || ist.JoinFlushed) continue;
    ist.JoinFlushed = 1;
    ProcessInputPacket(ist, nullptr);
    ff::avcodec_flush_buffers(ist.DecoderContext.get());
    CloseDecoder(ist);
    ist.ResourcesFreed = 1;
    ist.DecodedFrame.reset();
    ist.FilterFrame.reset();
    ist.DecoderOpts.Clear();
  }
  DrainSegmentGraphs();
  FlushEncoders();
  const int previousFirst = FirstStream;
  CurrentSegment++;
  SetSegmentRange();
  for (int i = 0; i < SegmentStreams; ++i) {
    TOutputStreamRec& first = *OutputStreams[i];
    if (first.EncodingNeeded) ReopenSharedEncoder(first);
  }
  std::int64_t length = 0;
  for (int i = 0; i < SegmentStreams; ++i) {
    TOutputStreamRec& prev = *OutputStreams[previousFirst + i];
    TOutputStreamRec& next = *OutputStreams[FirstStream + i];
    next.SyncOpts = prev.SyncOpts;
    next.FrameNumber = prev.FrameNumber;
    next.LastWrittenPts = prev.LastWrittenPts;
    next.LastWrittenDts = prev.LastWrittenDts;
    next.LastWrittenEnd = prev.LastWrittenEnd;
    next.LastMuxDts = prev.LastMuxDts;
    next.EncoderOpened = prev.EncoderOpened;
    prev.SegmentDone = 1;
    const std::int64_t written =
        ff::av_rescale_q(prev.SyncOpts, prev.EncoderContext->time_base, Microseconds);
    length = std::max(length, written);
    if (next.Filter && next.Filter->FilterContext && next.Encoder &&
        next.Encoder->type == AVMEDIA_TYPE_AUDIO &&
        !(next.Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      ff::av_buffersink_set_frame_size(next.Filter->FilterContext, next.EncoderContext->frame_size);
  }
  InputFiles[fileIndex + 1]->TsOffset += length;
  return 0;
}

}  // namespace qnb
