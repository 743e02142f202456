// Decode gaps: packets that a decoder refuses leave no samples, and an
// encoder numbers its samples one after another, so everything after a
// refused packet would move earlier and the result would be shorter than
// the source. Silence of the refused packets' length takes their place.
#include <algorithm>
#include <utility>

#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// Silence is handed on in frames of this many samples at most.
constexpr int kSilenceChunk = 4096;

// The packet's length in samples of the filters' input rate; 0 when unknown.
std::int64_t PacketSamples(const TInputStreamRec& ist, const AVPacket* pkt) {
  const int rate = ist.ResampleSampleRate;
  if (rate <= 0) return 0;
  if (pkt->duration > 0)
    return ff::av_rescale_q(pkt->duration, ist.Stream->time_base, AVRational{1, rate});
  const int samples = ff::av_get_audio_frame_duration2(ist.Stream->codecpar, pkt->size);
  return samples > 0 ? samples : std::max(ist.DecoderContext->frame_size, 0);
}

// A silent frame in the format the filters' input was configured for (the
// decoder context may already describe a frame still to come).
int MakeSilence(const TInputStreamRec& ist, AVFrame* frame, int samples) {
  frame->format = ist.ResampleSampleFmt;
  frame->sample_rate = ist.ResampleSampleRate;
  frame->nb_samples = samples;
  if (ist.ResampleChannelLayout)
    ff::av_channel_layout_from_mask(&frame->ch_layout, ist.ResampleChannelLayout);
  else
    ff::av_channel_layout_default(&frame->ch_layout, ist.ResampleChannels);
  const int ret = ff::av_frame_get_buffer(frame, 0);
  if (ret < 0) return ret;
  return ff::av_samples_set_silence(frame->extended_data, 0, samples, ist.ResampleChannels,
                                    AVSampleFormat(ist.ResampleSampleFmt));
}

}  // namespace

void TCustomFFmpeg::NoteLostPacket(TInputStreamRec& ist, const AVPacket* pkt) {
  if (!pkt) return;  // a failure while draining belongs to no packet
  const std::int64_t samples = PacketSamples(ist, pkt);
  if (samples <= 0) return;
  if (ist.LostSamples == 0 && pkt->pts != AV_NOPTS_VALUE)
    ist.LostFrom =
        ff::av_rescale_q(pkt->pts, ist.Stream->time_base, AVRational{1, ist.ResampleSampleRate});
  ist.LostSamples += samples;
}

void TCustomFFmpeg::NoteFramePushed(TInputStreamRec& ist, std::int64_t pts, int samples) {
  if (pts != AV_NOPTS_VALUE)
    ist.FilterNextPts = pts + samples;
  else if (ist.FilterNextPts != AV_NOPTS_VALUE)
    ist.FilterNextPts += samples;
}

// Hands silence to the filters from where their samples end up to nextPts
// (at the end of the input: for the whole length lost), never longer than
// the refused packets were.
int TCustomFFmpeg::FillDecodeGap(TInputStreamRec& ist, std::int64_t nextPts) {
  const std::int64_t lost = std::exchange(ist.LostSamples, 0);
  const std::int64_t lostFrom = std::exchange(ist.LostFrom, AV_NOPTS_VALUE);
  if (lost <= 0 || ist.ResampleSampleRate <= 0 || ist.ResampleChannels <= 0) return 0;
  std::int64_t pts = ist.FilterNextPts != AV_NOPTS_VALUE ? ist.FilterNextPts : lostFrom;
  if (pts == AV_NOPTS_VALUE) return 0;
  std::int64_t samples = nextPts == AV_NOPTS_VALUE ? lost : std::min(nextPts - pts, lost);
  // Differences within a millisecond are rounding, not a gap.
  if (samples <= ist.ResampleSampleRate / 1000) return 0;
  FramePtr silence(ff::av_frame_alloc());
  if (!silence) return AVERROR(ENOMEM);
  while (samples > 0) {
    const int n = int(std::min<std::int64_t>(samples, kSilenceChunk));
    int ret = MakeSilence(ist, silence.get(), n);
    if (ret < 0) return ret;
    silence->pts = pts;
    ret = PushToFilters(ist, silence.get());
    ff::av_frame_unref(silence.get());
    if (ret < 0) return ret;
    pts += n;
    samples -= n;
  }
  ist.FilterNextPts = pts;
  return 0;
}

}  // namespace qnb
