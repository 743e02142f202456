// Output side of the packet path: frames out of the graphs into the encoders,
// packets into the muxer with timestamp repair, flushing at the end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFSampleGuard.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

constexpr AVRational Microseconds{1, AV_TIME_BASE};
// Longest packet duration, in microseconds, that is still added to DurationWritten.
constexpr std::int64_t kLongestPacketUs = 10 * AV_TIME_BASE;

// A frame's position in the encoder time base, with the fraction that the
// integer timestamp loses: the frame-rate conversion decides on it.
double ExactPts(std::int64_t pts, AVRational sinkTb, std::int64_t start,
                const AVCodecContext* enc) {
  AVRational tb = enc->time_base;
  // The denominator is widened by as many bits as keep it near 2^29, between 0 and 16. For
  // example, a den of 25 has floor(log2) 4, giving 25 extra bits, clamped to 16. The result is
  // then divided by 65536 to get the fractional position.
  const int extra = std::clamp(29 - int(std::floor(std::log2(double(tb.den)))), 0, 16);
  tb.den <<= extra;
  const double exact =
      double(ff::av_rescale_q(pts, sinkTb, tb) - ff::av_rescale_q(start, Microseconds, tb)) /
      double(1 << extra);
  // Away from exact midpoints, so that rounding does not depend on the sign.
  return exact + (exact > 0 ? 1.0 : exact < 0 ? -1.0 : 0.0) / (1 << 17);
}

const char* TypeWord(const AVCodecContext* enc) {
  return enc->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
}

}  // namespace

// For each output stream from FirstStream to LastStream, takes every frame its sink already holds
// without asking the graph for more. Each pts is moved from the sink time base to the encoder time
// base, less the output file's start. Video goes through the output hooks to the encoder, and
// audio goes to the audio path.
int TCustomFFmpeg::ReapFilters() {
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    if (!ost.Filter || !ost.Filter->FilterContext) continue;
    if (!ost.FilteredFrame) ost.FilteredFrame.reset(ff::av_frame_alloc());
    AVFrame* frame = ost.FilteredFrame.get();
    if (!frame) return AVERROR(ENOMEM);
    AVFilterContext* sink = ost.Filter->FilterContext;
    TOutputFileRec& of = *OutputFiles[ost.FileIndex];
    AVCodecContext* enc = ost.EncoderContext.get();
    for (;;) {
      const int ret = ff::av_buffersink_get_frame_flags(sink, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
      if (ret < 0) {
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
          GetLogger().Log(this, llWarning,
                          ErrorText("Error in av_buffersink_get_frame_flags()", ret));
        break;
      }
      ++loopProgress_;
      // Frames of finished streams are still pulled, then discarded.
      if (ost.Finished) {
        ff::av_frame_unref(frame);
        continue;
      }
      const AVMediaType type = ff::av_buffersink_get_type(sink);
      const AVRational sinkTb = ff::av_buffersink_get_time_base(sink);
      // Without a pts, the exact position falls back to SyncOpts.
      double exactPts = double(ost.SyncOpts);
      if (frame->pts != AV_NOPTS_VALUE) {
        const std::int64_t start = of.StartTime == AV_NOPTS_VALUE ? 0 : of.StartTime;
        if (type == AVMEDIA_TYPE_VIDEO) exactPts = ExactPts(frame->pts, sinkTb, start, enc);
        frame->pts = ff::av_rescale_q(frame->pts, sinkTb, enc->time_base) -
                     ff::av_rescale_q(start, Microseconds, enc->time_base);
      }
      if (type == AVMEDIA_TYPE_VIDEO) {
        // A picture of unknown length lasts one output frame.
        const double duration =
            frame->pkt_duration > 0
                ? double(frame->pkt_duration) * av_q2d(sinkTb) / av_q2d(enc->time_base)
                : 1.0;
        const std::int64_t pictureUs =
            frame->pts == AV_NOPTS_VALUE
                ? NoPictureTime
                : ff::av_rescale_q(frame->pts, enc->time_base, Microseconds);
        RunOutputHooks(frame, pictureUs);
        const int encodedBefore = ost.FrameNumber;
        EncodeVideoFrame(of, ost, frame, exactPts, duration);
        // The preview gets only frames the encoder took, judged by FrameNumber growing.
        if (ost.FrameNumber > encodedBefore) DeliverPreview(frame, pictureUs);
        ff::av_frame_unref(frame);
        continue;
      }
      if (type != AVMEDIA_TYPE_AUDIO) RaiseFatal("Never occur");
      // A channel count the encoder cannot follow drops the frame and stops reaping this stream
      // for the present call.
      if (!(ost.Encoder->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
          enc->ch_layout.nb_channels != frame->ch_layout.nb_channels) {
        GetLogger().Log(this, llError,
                        "Audio filter graph output is not normalized and encoder does not "
                        "support parameter changes");
        ff::av_frame_unref(frame);
        break;
      }
      EncodeAudioFrame(of, ost, frame);
      ff::av_frame_unref(frame);
    }
  }
  return 0;
}

// Elapsed output, SyncOpts - FirstPts in encoder ticks, is compared with RecordingTime in
// microseconds. INT64_MAX means no limit. Reaching the limit closes the stream and returns false.
bool TCustomFFmpeg::CheckRecordingTime(TOutputStreamRec& ost) {
  const TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  if (of.RecordingTime != INT64_MAX &&
      ff::av_compare_ts(ost.SyncOpts - ost.FirstPts, ost.EncoderContext->time_base,
                        of.RecordingTime, Microseconds) >= 0) {
    CloseOutputStream(ost);
    return false;
  }
  return true;
}

void TCustomFFmpeg::EncodeAudioFrame(TOutputFileRec& of, TOutputStreamRec& ost, AVFrame* frame) {
  if (!CheckRecordingTime(ost)) return;
  AVCodecContext* enc = ost.EncoderContext.get();
  // A missing pts, or a negative AudioSyncMethod, lays the frame right after the previous one.
  // SyncOpts then moves past this frame's samples.
  if (frame->pts == AV_NOPTS_VALUE || AudioSyncMethod < 0) frame->pts = ost.SyncOpts;
  ost.SyncOpts = frame->pts + frame->nb_samples;
  ost.SamplesEncoded += frame->nb_samples;
  ost.FramesEncoded += 1;
  if (AudioOutputHook) {
    // Bytes are channels × samples × bytes per sample. For example, 2 × 1024 × 4 gives 8192.
    const int bytes = enc->ch_layout.nb_channels * frame->nb_samples *
                      ff::av_get_bytes_per_sample(enc->sample_fmt);
    AudioOutputHook(frame, enc->sample_fmt, enc->ch_layout.nb_channels, enc->sample_rate, bytes,
                    ff::av_rescale_q(frame->pts, enc->time_base, Microseconds));
  }
  if (DebugTs)
    GetLogger().Log(
        this, llInfo,
        Format("encoder <- type:audio frame_pts:%s frame_pts_time:%s time_base:%d/%d",
               TsText(frame->pts).c_str(), TsTimeText(frame->pts, enc->time_base).c_str(),
               enc->time_base.num, enc->time_base.den));
  if (SanitizeSamples(frame) < 0) RaiseFatal("Cannot prepare the samples for the encoder");
  if (ff::avcodec_send_frame(enc, frame) < 0)
    RaiseFatal("Audio encoding failed (avcodec_encode_audio2)");
  ReceiveAndWrite(of, ost, false);
}

// Drains the packets the encoder has ready into the muxer.
void TCustomFFmpeg::ReceiveAndWrite(TOutputFileRec& of, TOutputStreamRec& ost, bool flushing) {
  // Loops until the encoder reports EAGAIN or EOF, and any other error is fatal. While flushing,
  // packets of a stream whose muxer is finished are discarded. Every other packet is rescaled to
  // the stream time base and written.
  AVCodecContext* enc = ost.EncoderContext.get();
  if (!encodedPacket_) encodedPacket_.reset(ff::av_packet_alloc());
  AVPacket* pkt = encodedPacket_.get();
  if (!pkt) RaiseFatal("av_packet_alloc() failed");
  for (;;) {
    const int ret = ff::avcodec_receive_packet(enc, pkt);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret < 0) {
      if (enc->codec_type == AVMEDIA_TYPE_VIDEO) RaiseFatal("Video encoding failed");
      if (flushing) RaiseFatal(Format("%s encoding failed", "Audio"));
      RaiseFatal("Audio encoding failed (avcodec_encode_audio2)");
    }
    WritePassStats(ost);
    if (flushing && (ost.Finished & MuxerFinished)) {
      ff::av_packet_unref(pkt);
      continue;
    }
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO && pkt->duration <= 0)
      pkt->duration = ff::av_rescale_q(1, av_inv_q(enc->framerate), enc->time_base);
    ff::av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
    if (Joined) KeepJoinedTimeline(ost, pkt);
    if (DebugTs && !flushing) {
      const AVRational tb = ost.Stream->time_base;
      GetLogger().Log(
          this, llInfo,
          Format("encoder -> type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s "
                 "pkt_dts_time:%s",
                 TypeWord(enc), TsText(pkt->pts).c_str(), TsTimeText(pkt->pts, tb).c_str(),
                 TsText(pkt->dts).c_str(), TsTimeText(pkt->dts, tb).c_str()));
    }
    WriteFrame(of.Context.get(), pkt, ost);
  }
}

// A dts above its pts sets both to the median of pts, dts and LastMuxDts + 1. For example, pts 10,
// dts 12 and last 10 give next 11, and 10 + 12 + 11 - 10 - 12 = 11.
void TCustomFFmpeg::RepairMuxTimestamps(AVFormatContext* s, AVPacket* pkt, TOutputStreamRec& ost) {
  if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
    ff::av_log(s, AV_LOG_WARNING,
               "Invalid DTS: %" PRId64 " PTS: %" PRId64
               " in output stream %d:%d, replacing by guess\n",
               pkt->dts, pkt->pts, ost.FileIndex, ost.Index);
    const std::int64_t next = ost.LastMuxDts + 1;
    const std::int64_t lo = std::min({pkt->pts, pkt->dts, next});
    const std::int64_t hi = std::max({pkt->pts, pkt->dts, next});
    pkt->pts = pkt->dts = pkt->pts + pkt->dts + next - lo - hi;
  }
  const int type = ost.Stream->codecpar->codec_type;
  if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) || pkt->dts == AV_NOPTS_VALUE ||
      ost.LastMuxDts == AV_NOPTS_VALUE)
    return;
  // Strict formats need a dts above the last one; formats flagged non-strict accept an equal one.
  // Audio off by at most 2 ticks is logged at debug level only.
  const std::int64_t max = ost.LastMuxDts + !(s->oformat->flags & AVFMT_TS_NONSTRICT);
  if (pkt->dts >= max) return;
  const TLogLevel level = (max - pkt->dts <= 2 && type == AVMEDIA_TYPE_AUDIO) ? llDebug : llWarning;
  const std::string head = Format("Non-monotonous DTS in output stream %d:%d; previous: %" PRId64
                                  ", current: %" PRId64 "; ",
                                  ost.FileIndex, ost.Index, ost.LastMuxDts, pkt->dts);
  if (ExitOnError) {
    GetLogger().Log(this, level, head);
    GetLogger().Log(this, llFatal, "aborting.");
    RaiseFatal(Format("Non-monotonous DTS in output stream %d:%d; previous: %" PRId64
                      ", current: %" PRId64,
                      ost.FileIndex, ost.Index, ost.LastMuxDts, pkt->dts));
  }
  GetLogger().Log(this, level,
                  head + Format("changing to %" PRId64
                                ". This may result in incorrect timestamps in the output file.",
                                max));
  // The pts is raised only when it was not below the dts, so pts >= dts still holds. For example,
  // with last 100 and a strict format, dts 99 and pts 99 both become 101.
  if (pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, max);
  pkt->dts = max;
}

void TCustomFFmpeg::WriteFrame(AVFormatContext* s, AVPacket* pkt, TOutputStreamRec& ost) {
  AVCodecContext* enc = ost.EncoderContext.get();
  AVCodecParameters* par = ost.Stream->codecpar;
  // Encoder extradata is copied once into the stream parameters, with zeroed padding. A failed
  // allocation leaves it absent.
  if (!par->extradata && enc->extradata && enc->extradata_size > 0) {
    par->extradata = static_cast<uint8_t*>(
        ff::av_mallocz(size_t(enc->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata) {
      std::memcpy(par->extradata, enc->extradata, size_t(enc->extradata_size));
      par->extradata_size = enc->extradata_size;
    }
  }
  // A negative AudioSyncMethod writes audio without timestamps.
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && AudioSyncMethod < 0)
    pkt->pts = pkt->dts = AV_NOPTS_VALUE;
  // Encoded video frames are counted as they go to the encoder.
  if (par->codec_type != AVMEDIA_TYPE_VIDEO || !ost.EncodingNeeded) {
    // Packets beyond MaxFrames are discarded.
    if (ost.FrameNumber >= ost.MaxFrames) {
      ff::av_packet_unref(pkt);
      return;
    }
    ost.FrameNumber++;
  }
  // Filters run in order, and each one's output replaces pkt for the next.
  for (auto& bsf : ost.BitstreamFilters) {
    int ret = ff::av_bsf_send_packet(bsf.get(), pkt);
    const bool consumed = ret >= 0;
    if (consumed) ret = ff::av_bsf_receive_packet(bsf.get(), pkt);
    if (ret == AVERROR(EAGAIN)) return;  // the filter wants more input first
    if (ret < 0) {
      const std::string text = ErrorText(
          Format("Failed to open bitstream filter %s for stream %d with codec %s",
                 bsf->filter->name, ost.Stream->index, ost.Encoder ? ost.Encoder->name : "copy"),
          ret);
      if (ExitOnError) RaiseFatal(text);
      GetLogger().Log(this, llError, text);
      if (consumed) return;  // nothing left to write
    }
  }
  if (!(s->oformat->flags & AVFMT_NOTIMESTAMPS)) RepairMuxTimestamps(s, pkt, ost);
  // LastMuxDts keeps the repaired dts for the next packet's monotonicity check.
  ost.LastMuxDts = pkt->dts;
  ost.DataSize += pkt->size;
  ost.PacketsWritten++;
  // A demuxer may hand on a negative duration wrapped to 32 bits (Ogg, at the
  // end of a copied stream): no packet of audio lasts that long.
  if (pkt->duration > 0 &&
      ff::av_rescale_q(pkt->duration, ost.Stream->time_base, Microseconds) <= kLongestPacketUs)
    ost.DurationWritten += pkt->duration;
  pkt->stream_index = ost.Index;
  if (DebugTs) {
    const AVRational tb = ost.Stream->time_base;
    GetLogger().Log(this, llInfo,
                    Format("muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s "
                           "pkt_dts_time:%s size:%d",
                           ff::av_get_media_type_string(par->codec_type), TsText(pkt->pts).c_str(),
                           TsTimeText(pkt->pts, tb).c_str(), TsText(pkt->dts).c_str(),
                           TsTimeText(pkt->dts, tb).c_str(), pkt->size));
  }
  MarkWriteStart();
  const int ret = ff::av_interleaved_write_frame(s, pkt);
  ++loopProgress_;
  // Only the first write error is kept. Every output stream is then closed.
  if (ret < 0) {
    if (!writeError_) writeError_ = ret;
    GetLogger().Log(this, llError,
                    ErrorText("av_interleaved_write_frame()", ret) + ". " + SeeLogText);
    CloseAllOutputStreams(ost, EncoderFinished | MuxerFinished, EncoderFinished);
  }
  ff::av_packet_unref(pkt);
}

// Each stream is flushed at most once, through the Flushed flag. Only encoded audio and video are
// drained, by sending a null frame and writing what comes out.
void TCustomFFmpeg::FlushEncoders() {
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    if (ost.Flushed) continue;
    ost.Flushed = 1;
    if (!ost.EncodingNeeded) continue;
    AVCodecContext* enc = ost.EncoderContext.get();
    const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video && enc->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (!video && enc->frame_size <= 1) continue;  // sample-based codecs hold nothing back
    if (!video) PushOutHeldFrame(*OutputFiles[ost.FileIndex], ost);
    const int ret = ff::avcodec_send_frame(enc, nullptr);
    if (ret < 0 && ret != AVERROR_EOF)
      RaiseFatal(Format("%s encoding failed", video ? "Video" : "Audio"));
    ReceiveAndWrite(*OutputFiles[ost.FileIndex], ost, true);
  }
}

// Encoders with initial padding but no delay capability are fed one frame_size frame of silence at
// SyncOpts. This happens only if samples were encoded and the encoder is not finished.
void TCustomFFmpeg::PushOutHeldFrame(TOutputFileRec& of, TOutputStreamRec& ost) {
  AVCodecContext* enc = ost.EncoderContext.get();
  if ((enc->codec->capabilities & AV_CODEC_CAP_DELAY) || enc->initial_padding <= 0 ||
      ost.SamplesEncoded == 0 || (ost.Finished & EncoderFinished))
    return;
  FramePtr silence(ff::av_frame_alloc());
  if (!silence) RaiseFatal("Cannot allocate the last frame of silence");
  silence->format = enc->sample_fmt;
  silence->sample_rate = enc->sample_rate;
  silence->nb_samples = enc->frame_size;
  if (ff::av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout) < 0 ||
      ff::av_frame_get_buffer(silence.get(), 0) < 0)
    RaiseFatal("Cannot allocate the last frame of silence");
  ff::av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                             enc->ch_layout.nb_channels, enc->sample_fmt);
  silence->pts = ost.SyncOpts;
  // Not counted as encoded: it only carries the held frame out.
  if (ff::avcodec_send_frame(enc, silence.get()) < 0) RaiseFatal("Audio encoding failed");
  ReceiveAndWrite(of, ost, true);
}

}  // namespace qnb
