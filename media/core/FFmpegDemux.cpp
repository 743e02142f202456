// Reading packets: rate emulation, end of input, timestamp correction.
#include <cmath>
#include <cstring>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// Timestamps kept per file rather than per stream (TsOffset, LastTs, NextDts, output StartTime)
// are in this AV_TIME_BASE unit.
constexpr AVRational Microseconds{1, AV_TIME_BASE};

}  // namespace

// With rate emulation, no packet is read while any stream of the file is ahead of the wall clock.
// For example, a stream whose Dts is 2.5 s, 2.0 s after its Start (with pauses subtracted), makes
// the call return EAGAIN. Otherwise it reads the next packet.
int TCustomFFmpeg::GetInputPacket(TInputFileRec& f, AVPacket* pkt) {
  if (f.RateEmu) {
    for (int i = 0; i < f.StreamCount; ++i) {
      TInputStreamRec& ist = *InputStreams[f.IstIndex + i];
      const std::int64_t position = ff::av_rescale(ist.Dts, 1000000, AV_TIME_BASE);
      const std::int64_t elapsed = ff::av_gettime_relative() - ist.Start - PausedMicroseconds();
      if (position > elapsed) return AVERROR(EAGAIN);
    }
  }
  return ff::av_read_frame(f.Context.get(), pkt);
}

// End of one input file: drain its decoders, finish its copied streams.
int TCustomFFmpeg::FlushInputFile(TInputFileRec& f) {
  for (int i = 0; i < f.StreamCount; ++i) {
    TInputStreamRec& ist = *InputStreams[f.IstIndex + i];
    // A positive result from the null (draining) packet means the decoder still gave output. The
    // call returns 0 with EofReached unset, so the file is drained again on a later call.
    if (ist.DecodingNeeded && ProcessInputPacket(ist, nullptr) > 0) return 0;
    const int index = f.IstIndex + i;
    // Copied streams and subtitle encoders fed by this input stream have no decoder to drain, so
    // they are finished here directly.
    for (auto& ost : OutputStreams)
      if (ost->SourceIndex == index &&
          (ost->StreamCopy || (ost->Encoder && ost->Encoder->type == AVMEDIA_TYPE_SUBTITLE)))
        FinishOutputStream(*ost);
  }
  // EAGAIN is returned even after the file is marked at its end.
  f.EofReached = 1;
  ++loopProgress_;
  return AVERROR(EAGAIN);
}

int TCustomFFmpeg::ProcessInput(int fileIndex) {
  TInputFileRec& f = *InputFiles[fileIndex];
  // One packet is allocated on first use and reused for every read.
  if (!readPacket_) readPacket_.reset(ff::av_packet_alloc());
  AVPacket* pkt = readPacket_.get();
  if (!pkt) return AVERROR(ENOMEM);
  // The packet is handed on by reference only; it is emptied on every return.
  struct Unref {
    AVPacket* p;
    ~Unref() { ff::av_packet_unref(p); }
  } unref{pkt};
  MarkReadStart();
  int ret = GetInputPacket(f, pkt);
  // The file is only flagged; nothing else is touched, so the same file can be tried again.
  if (ret == AVERROR(EAGAIN)) {
    f.Eagain = 1;
    return ret;
  }
  // A read error other than end of file is fatal with ExitOnError. Otherwise it is logged and then
  // treated as the end of the file below.
  if (ret < 0 && ret != AVERROR_EOF) {
    const std::string text = ErrorText(f.Context->url, ret);
    if (ExitOnError) RaiseFatal(text);
    GetLogger().Log(this, llError, text);
  }
  if (ret < 0) {
    // With joined inputs, the end of any file but the last switches to the next segment instead of
    // flushing.
    if (Joined && fileIndex + 1 < int(InputFiles.size())) return SwitchSegment(fileIndex);
    return FlushInputFile(f);
  }
  ResetEagain();
  ++loopProgress_;
  if (DoPktDump)
    ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, DoHexDump,
                         f.Context->streams[pkt->stream_index]);
  // Streams that appear after setup have no input stream record, and their packets are dropped.
  // StreamsWarned warns once per new highest index. For example, with StreamCount 2, a packet on
  // index 3 warns and sets StreamsWarned to 4, so a later packet on index 2 is not warned again.
  if (pkt->stream_index >= f.StreamCount) {
    if (pkt->stream_index >= f.StreamsWarned) {
      AVStream* st = f.Context->streams[pkt->stream_index];
      ff::av_log(nullptr, AV_LOG_WARNING, "New %s stream %d:%d at pos:%" PRId64 " and DTS:%ss\n",
                 ff::av_get_media_type_string(st->codecpar->codec_type), fileIndex,
                 pkt->stream_index, pkt->pos, TsTimeText(pkt->dts, st->time_base).c_str());
      f.StreamsWarned = pkt->stream_index + 1;
    }
    return 0;
  }
  TInputStreamRec& ist = *InputStreams[f.IstIndex + pkt->stream_index];
  // Size and count are tallied before the discard check, so discarded streams are still counted.
  ist.DataSize += pkt->size;
  ist.PacketCount++;
  if (ist.Discard) return 0;
  if (DebugTs) LogDemuxTs("demuxer -> ", f, ist, pkt, true);
  CorrectInputTimestamps(f, ist, pkt);
  if (DebugTs) LogDemuxTs("demuxer+ffencoder -> ", f, ist, pkt, false);
  ret = ProcessInputPacket(ist, pkt);
  // A decode error is noted, but 0 is still returned, so reading goes on.
  if (ret < 0) NoteDecodeError(ist, ret);
  return 0;
}

void TCustomFFmpeg::LogDemuxTs(const char* head, const TInputFileRec& f, const TInputStreamRec& ist,
                               const AVPacket* pkt, bool withNext) {
  const AVRational tb = ist.Stream->time_base;
  std::string text = Format("%sist_index:%d type:%s ", head, InputStreamIndex(ist),
                            ff::av_get_media_type_string(ist.DecoderContext->codec_type));
  if (withNext)
    text += Format("next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s ",
                   TsText(ist.NextDts).c_str(), TsTimeText(ist.NextDts, Microseconds).c_str(),
                   TsText(ist.NextPts).c_str(), TsTimeText(ist.NextPts, Microseconds).c_str());
  text += Format("pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s",
                 TsText(pkt->pts).c_str(), TsTimeText(pkt->pts, tb).c_str(),
                 TsText(pkt->dts).c_str(), TsTimeText(pkt->dts, tb).c_str(),
                 TsText(f.TsOffset).c_str(), TsTimeText(f.TsOffset, Microseconds).c_str());
  GetLogger().Log(this, llInfo, text);
}

// Undoes timestamp wrap for timestamps more than half a wrap above the start time. For example,
// with 33 wrap bits and start 0, half is 4294967296, so a dts of 8589930000 becomes -4592. The
// check is kept up (WrapCorrectionDone reset to 0) for as long as packets needed correcting.
void TCustomFFmpeg::CorrectWrap(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt) {
  AVFormatContext* s = f.Context.get();
  AVStream* st = ist.Stream;
  // With 64 wrap bits the shift below would overflow, so such streams are skipped.
  if (ist.WrapCorrectionDone || s->start_time == AV_NOPTS_VALUE || st->pts_wrap_bits >= 64) return;
  // Before a stream's first packet, while the offset still follows the container start time, the
  // start is recomputed. It becomes the earliest start of the non-discarded streams in
  // microseconds, and it is only ever moved later.
  if (ist.NextDts == AV_NOPTS_VALUE && f.TsOffset == -s->start_time &&
      (s->iformat->flags & AVFMT_TS_DISCONT)) {
    std::int64_t newStart = INT64_MAX;
    for (unsigned i = 0; i < s->nb_streams; ++i) {
      AVStream* other = s->streams[i];
      if (other->discard == AVDISCARD_ALL || other->start_time == AV_NOPTS_VALUE) continue;
      newStart =
          std::min(newStart, ff::av_rescale_q(other->start_time, other->time_base, Microseconds));
    }
    if (newStart != INT64_MAX && newStart > s->start_time) {
      ff::av_log(nullptr, AV_LOG_VERBOSE, "Correcting start time by %" PRId64 "\n",
                 newStart - s->start_time);
      f.TsOffset = -newStart;
    }
  }
  const std::int64_t stime = ff::av_rescale_q(s->start_time, Microseconds, st->time_base);
  const std::int64_t wrap = std::int64_t(1) << st->pts_wrap_bits;
  const std::int64_t stime2 = stime + wrap;
  ist.WrapCorrectionDone = 1;
  const std::int64_t half = stime + (wrap >> 1);
  // stime2 > stime guards against stime + wrap overflowing.
  if (stime2 > stime && pkt->dts != AV_NOPTS_VALUE && pkt->dts > half) {
    pkt->dts -= wrap;
    ist.WrapCorrectionDone = 0;
  }
  if (stime2 > stime && pkt->pts != AV_NOPTS_VALUE && pkt->pts > half) {
    pkt->pts -= wrap;
    ist.WrapCorrectionDone = 0;
  }
}

// Jumps of the DTS: shifted away for formats with discontinuities, dropped
// when they are beyond belief elsewhere.
void TCustomFFmpeg::CorrectDiscontinuity(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt) {
  AVFormatContext* s = f.Context.get();
  const AVRational tb = ist.Stream->time_base;
  const bool discont = s->iformat->flags & AVFMT_TS_DISCONT;
  // Despite its name, delta is the packet dts in microseconds, not a difference.
  const double delta = double(ff::av_rescale_q(pkt->dts, tb, Microseconds));
  const double deltaThreshold = double(DtsDeltaThreshold) * AV_TIME_BASE;
  // A shift moves the file offset and this packet by the same amount, converted to the stream time
  // base for the packet.
  auto shift = [&](std::int64_t d, const char* what) {
    f.TsOffset -= d;
    GetLogger().Log(this, llDebug,
                    Format("%s %" PRId64 ", new offset= %" PRId64, what, d, f.TsOffset));
    const std::int64_t r = ff::av_rescale_q(d, Microseconds, tb);
    pkt->dts -= r;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= r;
  };
  // A stream's first packet is compared with the file's last timestamp from any stream. For
  // example, with a 10 s threshold, LastTs at 5 s and a packet at 30 s give d = 25 s, so the
  // offset drops by 25 s and the packet lands at 5 s.
  if (ist.NextDts == AV_NOPTS_VALUE) {
    if (!Joined && discont && f.LastTs != AV_NOPTS_VALUE) {
      const double d = delta - double(f.LastTs);
      if (d < -deltaThreshold || d > deltaThreshold)
        shift(std::int64_t(d), "Inter stream timestamp discontinuity");
    }
  } else {
    const double d = delta - double(ist.NextDts);
    if (discont && !Joined) {
      // A packet more than 0.1 s behind the stream's own last dts or pts is also shifted, even
      // within the threshold.
      if (d < -deltaThreshold || d > deltaThreshold ||
          delta + 100000 < double(std::max(ist.Dts, ist.Pts)))
        shift(std::int64_t(d), "timestamp discontinuity");
    } else {
      // Without discontinuity handling, timestamps too far from the expected next dts are dropped
      // rather than shifted. The pts is measured against NextDts as well.
      const double errorThreshold = double(DtsErrorThreshold) * AV_TIME_BASE;
      if (d < -errorThreshold || d > errorThreshold) {
        GetLogger().Log(this, llWarning,
                        Format("DTS %" PRId64 ", next:%" PRId64 " st:%d invalid dropping", pkt->dts,
                               ist.NextDts, pkt->stream_index));
        pkt->dts = AV_NOPTS_VALUE;
      }
      if (pkt->pts != AV_NOPTS_VALUE) {
        const double pd =
            double(ff::av_rescale_q(pkt->pts, tb, Microseconds)) - double(ist.NextDts);
        if (pd < -errorThreshold || pd > errorThreshold) {
          GetLogger().Log(this, llWarning,
                          Format("PTS %" PRId64 ", next:%" PRId64 " invalid dropping st:%d",
                                 pkt->pts, ist.NextDts, pkt->stream_index));
          pkt->pts = AV_NOPTS_VALUE;
        }
      }
    }
  }
}

void TCustomFFmpeg::CorrectInputTimestamps(TInputFileRec& f, TInputStreamRec& ist, AVPacket* pkt) {
  AVStream* st = ist.Stream;
  const AVRational tb = st->time_base;
  CorrectWrap(f, ist, pkt);
  // On a stream's first packet, stream-level side data is copied onto the packet unless the packet
  // already carries that type.
  if (ist.PacketCount == 1) {
    for (int i = 0; i < st->nb_side_data; ++i) {
      const AVPacketSideData& sd = st->side_data[i];
      if (ff::av_packet_get_side_data(pkt, sd.type, nullptr)) continue;
      uint8_t* dst = ff::av_packet_new_side_data(pkt, sd.type, sd.size);
      if (!dst) RaiseFatal("av_packet_new_side_data() failed");
      std::memcpy(dst, sd.data, sd.size);
    }
  }
  // The offset is added before TsScale multiplies, so the scale applies to the offset too. For
  // example, pts 1000, offset -100 and scale 2 give 1800.
  const std::int64_t offset = ff::av_rescale_q(f.TsOffset, Microseconds, tb);
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(double(pkt->pts) * ist.TsScale);
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(double(pkt->dts) * ist.TsScale);

  const int type = ist.DecoderContext->codec_type;
  if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && pkt->dts != AV_NOPTS_VALUE &&
      !CopyTs)
    CorrectDiscontinuity(f, ist, pkt);
  // LastTs holds the file's latest corrected dts in microseconds, for the first-packet check of
  // the next stream to start.
  if (pkt->dts != AV_NOPTS_VALUE) f.LastTs = ff::av_rescale_q(pkt->dts, tb, Microseconds);
}

}  // namespace qnb
