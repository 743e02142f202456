// Input side of the packet path: timestamp keeping, audio decoding into the
// filter graphs, and stream copy of packets.
#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

constexpr AVRational Microseconds{1, AV_TIME_BASE};
// A decoder being drained holds at most a frame per thread; more failures
// than this mean it will never report its end.
constexpr int kMaxDrainErrors = 64;

std::uint64_t LayoutMask(const AVChannelLayout& layout) {
  return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

std::string LayoutText(const AVChannelLayout& layout) {
  char buf[64] = "";
  ff::av_channel_layout_describe(&layout, buf, sizeof buf);
  return buf;
}

}  // namespace

int TCustomFFmpeg::InputStreamIndex(const TInputStreamRec& ist) const {
  return InputFiles[ist.FileIndex]->IstIndex + ist.Stream->index;
}

int TCustomFFmpeg::ProcessInputPacket(TInputStreamRec& ist, const AVPacket* pkt) {
  AVCodecContext* dec = ist.DecoderContext.get();
  const AVRational tb = ist.Stream->time_base;
  if (!ist.SawFirstTs) {
    const AVRational fr = ist.Stream->avg_frame_rate;
    ist.Dts = fr.num ? -std::int64_t(dec->has_b_frames * AV_TIME_BASE / av_q2d(fr)) : 0;
    ist.Pts = 0;
    if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.DecodingNeeded) {
      ist.Dts += ff::av_rescale_q(pkt->pts, tb, Microseconds);
      ist.Pts = ist.Dts;
    }
    ist.SawFirstTs = 1;
  }
  if (ist.NextDts == AV_NOPTS_VALUE) ist.NextDts = ist.Dts;
  if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;
  if (pkt && pkt->dts != AV_NOPTS_VALUE) {
    ist.NextDts = ist.Dts = ff::av_rescale_q(pkt->dts, tb, Microseconds);
    if (dec->codec_type != AVMEDIA_TYPE_VIDEO || !ist.DecodingNeeded)
      ist.NextPts = ist.Pts = ist.Dts;
  }
  bool gotOutput = false;
  if (ist.DecodingNeeded) {
    ist.Pts = ist.NextPts;
    ist.Dts = ist.NextDts;
    int ret = -1;
    switch (dec->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        ret = DecodeAudio(ist, pkt, gotOutput);
        break;
      case AVMEDIA_TYPE_VIDEO:
        ret = DecodeVideo(ist, pkt, gotOutput);
        AdvanceVideoDts(ist, pkt);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ret = DecodeSubtitle(ist, pkt, gotOutput);
        break;
      default:
        break;
    }
    if (ret < 0) return ret;
  } else {
    ist.Dts = ist.NextDts;
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO && dec->sample_rate > 0)
      ist.NextDts += std::int64_t(AV_TIME_BASE) * dec->frame_size / dec->sample_rate;
    else if (pkt && pkt->duration > 0)
      ist.NextDts += ff::av_rescale_q(pkt->duration, tb, Microseconds);
    ist.Pts = ist.Dts;
    ist.NextPts = ist.NextDts;
  }
  if (pkt) {
    for (int i = FirstStream; i <= LastStream; ++i) {
      TOutputStreamRec& ost = *OutputStreams[i];
      if (ost.EncodingNeeded == 1 || ost.SourceIndex != InputStreamIndex(ist) || ost.Finished)
        continue;
      const std::int64_t start = OutputFiles[ost.FileIndex]->StartTime;
      if (start != AV_NOPTS_VALUE && ist.Pts < start) continue;
      StreamCopyPacket(ist, ost, pkt);
    }
  }
  return gotOutput ? 1 : 0;
}

int TCustomFFmpeg::DecodeAudio(TInputStreamRec& ist, const AVPacket* pkt, bool& gotOutput) {
  if (!ist.DecodedFrame) ist.DecodedFrame.reset(ff::av_frame_alloc());
  if (!ist.FilterFrame) ist.FilterFrame.reset(ff::av_frame_alloc());
  if (!ist.DecodedFrame || !ist.FilterFrame) return AVERROR(ENOMEM);
  AVCodecContext* dec = ist.DecoderContext.get();
  int ret = ff::avcodec_send_packet(dec, pkt);
  if (ret == AVERROR_EOF && !pkt) ret = 0;  // already draining
  if (ret < 0) {
    ++DecodeErrors;
    NoteLostPacket(ist, pkt);
    if (!pkt) SignalFiltersEof(ist);
    return ret;
  }
  AVFrame* frame = ist.DecodedFrame.get();
  int drainErrors = 0;
  for (;;) {
    ret = ff::avcodec_receive_frame(dec, frame);
    if (ret == AVERROR(EAGAIN)) return 0;
    if (ret == AVERROR_EOF) {
      ret = FillDecodeGap(ist, AV_NOPTS_VALUE);
      SignalFiltersEof(ist);
      return ret;
    }
    if (ret >= 0 && dec->sample_rate <= 0) {
      ff::av_log(nullptr, AV_LOG_ERROR, "Sample rate %d invalid\n", dec->sample_rate);
      ff::av_frame_unref(frame);
      ret = AVERROR_INVALIDDATA;
    }
    if (ret < 0) {
      ++DecodeErrors;
      NoteLostPacket(ist, pkt);
      if (pkt) return ret;
      // Draining at the end of the input: a damaged frame must not keep the
      // frames behind it, nor the end of the stream, from the filters, or
      // they would wait for more input for ever.
      NoteDecodeError(ist, ret);
      if (++drainErrors < kMaxDrainErrors) continue;
      SignalFiltersEof(ist);
      return ret;
    }
    ++DecodedFrames;
    ++loopProgress_;
    gotOutput = true;
    ret = HandleDecodedAudio(ist, frame, pkt);
    if (ret < 0) return ret;
  }
}

void TCustomFFmpeg::NoteDecodeError(const TInputStreamRec& ist, int error) {
  const std::string text = Format("Error while decoding stream #%d:%d: %s", ist.FileIndex,
                                  ist.Stream->index, ErrorText(error).c_str());
  if (ExitOnError) RaiseFatal(text);
  GetLogger().Log(this, llError, text);
  lastDecodeError_ = text;
}

void TCustomFFmpeg::SignalFiltersEof(TInputStreamRec& ist) {
  DrainDeinterlacer(ist);
  for (TInputFilterRec* in : ist.Filters)
    if (in->FilterContext) {
      // Refused only by a source that has already ended: nothing to do then.
      [[maybe_unused]] const int ret =
          ff::av_buffersrc_add_frame_flags(in->FilterContext, nullptr, 0);
    }
}

void TCustomFFmpeg::CheckAudioFormatChange(TInputStreamRec& ist, AVFrame* frame) {
  AVCodecContext* dec = ist.DecoderContext.get();
  // Frames of a decoder that knows no layout carry the one the graph was given.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      ff::av_channel_layout_default(&dec->ch_layout, dec->ch_layout.nb_channels);
    if (dec->ch_layout.nb_channels == frame->ch_layout.nb_channels)
      ff::av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
  }
  const bool changed = frame->format != ist.ResampleSampleFmt ||
                       frame->ch_layout.nb_channels != ist.ResampleChannels ||
                       LayoutMask(frame->ch_layout) != ist.ResampleChannelLayout ||
                       frame->sample_rate != ist.ResampleSampleRate;
  if (!changed) return;
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    RaiseFatal(Format("Unable to find default channel layout for Input Stream #%d.%d",
                      ist.FileIndex, ist.Stream->index));
  AVChannelLayout old{};
  if (ist.ResampleChannelLayout)
    ff::av_channel_layout_from_mask(&old, ist.ResampleChannelLayout);
  else
    ff::av_channel_layout_default(&old, ist.ResampleChannels);
  const char* oldFmt = ff::av_get_sample_fmt_name(AVSampleFormat(ist.ResampleSampleFmt));
  const char* newFmt = ff::av_get_sample_fmt_name(AVSampleFormat(frame->format));
  GetLogger().Log(
      this, llInfo,
      Format("Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d chl:%s to rate:%d "
             "fmt:%s ch:%d chl:%s",
             ist.FileIndex, ist.Stream->index, ist.ResampleSampleRate, oldFmt ? oldFmt : "?",
             ist.ResampleChannels, LayoutText(old).c_str(), frame->sample_rate,
             newFmt ? newFmt : "?", frame->ch_layout.nb_channels,
             LayoutText(frame->ch_layout).c_str()));
  ff::av_channel_layout_uninit(&old);
  // A gap before the change is counted in the old rate: it is not filled.
  ist.FilterNextPts = ist.LostFrom = AV_NOPTS_VALUE;
  ist.LostSamples = 0;
  ist.ResampleSampleFmt = frame->format;
  ist.ResampleSampleRate = frame->sample_rate;
  ist.ResampleChannels = frame->ch_layout.nb_channels;
  ist.ResampleChannelLayout = LayoutMask(frame->ch_layout);
  // The graph source takes the new format from the decoder context.
  dec->sample_rate = frame->sample_rate;
  dec->sample_fmt = AVSampleFormat(frame->format);
  ff::av_channel_layout_copy(&dec->ch_layout, &frame->ch_layout);
  for (auto& fg : FilterGraphs)
    if (IsStreamInGraph(*fg, ist) && ConfigureGraph(*this, *fg) < 0)
      RaiseFatal("Error reinitializing filters!", TFailureKind::FilterFailed);
}

int TCustomFFmpeg::HandleDecodedAudio(TInputStreamRec& ist, AVFrame* frame, const AVPacket* pkt) {
  AVCodecContext* dec = ist.DecoderContext.get();
  if (frame->nb_samples < 1)
    RaiseFatal(Format("the decoder \"%s\" return bad result.", dec->codec->name));
  ist.SamplesDecoded += frame->nb_samples;
  ist.FramesDecoded += 1;
  const std::int64_t step = std::int64_t(AV_TIME_BASE) * frame->nb_samples / dec->sample_rate;
  ist.NextPts += step;
  ist.NextDts += step;
  if (AudioInputHook) {
    const int bytes = frame->ch_layout.nb_channels * frame->nb_samples *
                      ff::av_get_bytes_per_sample(AVSampleFormat(frame->format));
    AudioInputHook(frame, frame->format, frame->ch_layout.nb_channels, frame->sample_rate, bytes,
                   ist.Pts);
  }
  CheckAudioFormatChange(ist, frame);

  // Decoded frames carry packet timestamps in the stream time base.
  AVRational tb = ist.Stream->time_base;
  std::int64_t pts;
  if (frame->pts != AV_NOPTS_VALUE) {
    pts = frame->pts;
    // The next values stay where the decoded samples end: set back to this
    // frame's start, a timestamp discontinuity after it would be corrected
    // onto this frame and repeat its timestamps.
    ist.Dts = ist.Pts = ff::av_rescale_q(pts, tb, Microseconds);
  } else if (pkt && pkt->pts != AV_NOPTS_VALUE) {
    pts = pkt->pts;
  } else {
    pts = ist.Dts;
    tb = Microseconds;
  }
  if (pts != AV_NOPTS_VALUE) {
    const AVRational sampleTb{1, frame->sample_rate};
    frame->pts = ff::av_rescale_delta(tb, pts, sampleTb, frame->nb_samples,
                                      &ist.FilterInRescaleDeltaLast, sampleTb);
  }
  int ret = FillDecodeGap(ist, frame->pts);
  if (ret < 0) return ret;
  NoteFramePushed(ist, frame->pts, frame->nb_samples);
  ret = PushToFilters(ist, frame);
  ff::av_frame_unref(ist.FilterFrame.get());
  ff::av_frame_unref(frame);
  return ret;
}

int TCustomFFmpeg::PushToFilters(TInputStreamRec& ist, AVFrame* frame) {
  const int n = ist.FilterCount();
  for (int i = 0; i < n; ++i) {
    AVFrame* f = frame;
    if (i < n - 1) {
      f = ist.FilterFrame.get();
      const int ret = ff::av_frame_ref(f, frame);
      if (ret < 0) return ret;
    }
    const int ret =
        ff::av_buffersrc_add_frame_flags(ist.Filters[i]->FilterContext, f, AV_BUFFERSRC_FLAG_PUSH);
    if (ret == AVERROR_EOF) continue;
    if (ret < 0) {
      GetLogger().Log(this, llError, ErrorText("Failed to inject frame into filter network", ret));
      return ret;
    }
  }
  return 0;
}

void TCustomFFmpeg::StreamCopyPacket(TInputStreamRec& ist, TOutputStreamRec& ost,
                                     const AVPacket* pkt) {
  TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  TInputFileRec& f = *InputFiles[ist.FileIndex];
  const AVRational itb = ist.Stream->time_base;
  const AVRational otb = ost.Stream->time_base;
  const std::int64_t start = of.StartTime == AV_NOPTS_VALUE ? 0 : of.StartTime;
  const std::int64_t ostStart = ff::av_rescale_q(start, Microseconds, otb);
  const std::int64_t istStart = ff::av_rescale_q(start, Microseconds, itb);
  if (ost.FrameNumber == 0) {
    if (!(pkt->flags & AV_PKT_FLAG_KEY) && !ost.CopyInitialNonkeyframes) return;
    const std::int64_t at =
        pkt->pts != AV_NOPTS_VALUE ? pkt->pts : ff::av_rescale_q(ist.Pts, Microseconds, itb);
    if (at < istStart && !ost.CopyPriorStart) return;
  }
  if (of.RecordingTime != INT64_MAX && ist.Pts >= of.RecordingTime + start) {
    CloseOutputStream(ost);
    return;
  }
  if (f.RecordingTime != INT64_MAX) {
    std::int64_t limit = f.RecordingTime;
    if (f.Context->start_time != AV_NOPTS_VALUE) limit += f.Context->start_time;
    if (f.StartTime != AV_NOPTS_VALUE) limit += f.StartTime;
    if (ist.Pts >= limit) {
      CloseOutputStream(ost);
      return;
    }
  }
  if (!copyPacket_) copyPacket_.reset(ff::av_packet_alloc());
  AVPacket* out = copyPacket_.get();
  if (!out) RaiseFatal("av_packet_alloc() failed");
  if (ff::av_packet_ref(out, pkt) < 0) RaiseFatal("av_buffer_create() failed");
  if (ost.EncoderContext->codec_type == AVMEDIA_TYPE_VIDEO) ost.SyncOpts++;
  out->pts =
      pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, otb) - ostStart : AV_NOPTS_VALUE;
  out->dts = pkt->dts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->dts, itb, otb)
                                        : ff::av_rescale_q(ist.Dts, Microseconds, otb);
  out->dts -= ostStart;
  const AVCodecParameters* par = ist.Stream->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && pkt->dts != AV_NOPTS_VALUE && par->sample_rate > 0) {
    int duration = ff::av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par), pkt->size);
    if (!duration) duration = par->frame_size;
    out->dts = out->pts = ff::av_rescale_delta(itb, pkt->dts, AVRational{1, par->sample_rate},
                                               duration, &ist.FilterInRescaleDeltaLast, otb) -
                          ostStart;
  }
  out->duration = ff::av_rescale_q(pkt->duration, itb, otb);
  out->flags = pkt->flags;
  if (ost.LastWrittenDts != AV_NOPTS_VALUE && out->dts <= ost.LastWrittenDts)
    out->dts = ost.LastWrittenDts + 1;
  if (out->pts == AV_NOPTS_VALUE || out->pts < out->dts) out->pts = out->dts;
  ost.LastWrittenDts = out->dts;
  WriteFrame(of.Context.get(), out, ost);
}

}  // namespace qnb
