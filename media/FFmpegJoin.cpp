// Join mode: several input files written one after another into one output.
// Each input file is a segment with its own output stream records; the
// library stream and the encoder are shared by all segments.
#include <cmath>

#include "FFApi.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "FFmpegText.h"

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
    RaiseFatal(Format("Error while opening encoder for output stream #%d:%d (%s) - maybe "
                      "incorrect parameters such as bit_rate, rate, width or height. %s",
                      ost.FileIndex, ost.Index, MediaTypeDisplayName(fresh->codec_type),
                      SeeLogText));
  }
  OpenEncoders.Remove(&ost);
  for (auto& other : OutputStreams)
    if (other->EncoderContext == old) other->EncoderContext = next;
  OpenEncoders.Insert(&ost);
}

int TCustomFFmpeg::SwitchSegment(int fileIndex) {
  TInputFileRec& f = *InputFiles[fileIndex];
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
  ReapFilters();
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
    next.LastMuxDts = prev.LastMuxDts;
    next.EncoderOpened = prev.EncoderOpened;
    prev.SegmentDone = 1;
    const std::int64_t written =
        ff::av_rescale_q(prev.SyncOpts, prev.EncoderContext->time_base, Microseconds);
    length = std::max(length, written);
    if (next.Filter && next.Filter->FilterContext && next.Encoder &&
        next.Encoder->type == AVMEDIA_TYPE_AUDIO &&
        !(next.Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      ff::av_buffersink_set_frame_size(next.Filter->FilterContext,
                                       next.EncoderContext->frame_size);
  }
  InputFiles[fileIndex + 1]->TsOffset += length;
  return 0;
}

}  // namespace qnb
