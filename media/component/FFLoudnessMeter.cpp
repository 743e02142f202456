#include "media/component/FFLoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/StrFormat.h"
#include "media/base/FFFilterChain.h"
#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/component/FFAudioInput.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// The open source, its audio decoder and the measuring graph.
struct TMeteredFile : TAudioInput {
  TFilterChain Chain;
  bool TruePeak = true;
  std::int64_t NextPts = 0;  // in samples, where a frame without a timestamp goes
};

// Positions the reading shortly before the cut's begin; the graph trims exactly.
void SeekToStart(TMeteredFile& file, std::int64_t startUs) {
  if (startUs <= 0) return;
  const std::int64_t base =
      file.Context->start_time == AV_NOPTS_VALUE ? 0 : file.Context->start_time;
  ff::avformat_seek_file(file.Context.get(), -1, INT64_MIN, base + startUs, base + startUs, 0);
  ff::avcodec_flush_buffers(file.Decoder.get());
}

// The graph's text between its source and sink: the cut, the mix-down and the meter.
std::string MeterChain(const TLoudnessRequest& request) {
  std::string chain =
      Format("atrim=start=%.6f", double(std::max<std::int64_t>(request.StartUs, 0)) / 1e6);
  if (request.DurationUs > 0) chain += Format(":duration=%.6f", double(request.DurationUs) / 1e6);
  chain += ",asetpts=PTS-STARTPTS";
  if (request.Channels == 1 || request.Channels == 2)
    chain +=
        request.Channels == 1 ? ",aformat=channel_layouts=mono" : ",aformat=channel_layouts=stereo";
  if (!request.Filters.empty()) chain += "," + request.Filters;
  return chain +
         (request.TruePeak ? ",ebur128=peak=true:metadata=1" : ",ebur128=peak=sample:metadata=1");
}

// A source that names no layout (only a channel count) gets the usual one
// of its count, so that the meter knows its channels.
std::string SourceArgs(const AVCodecContext* dec) {
  std::string args = Format("time_base=1/1000000:sample_rate=%d:sample_fmt=%s", dec->sample_rate,
                            ff::av_get_sample_fmt_name(dec->sample_fmt));
  AVChannelLayout layout{};
  if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    ff::av_channel_layout_default(&layout, dec->ch_layout.nb_channels);
  else
    ff::av_channel_layout_copy(&layout, &dec->ch_layout);
  char text[128] = "";
  const int rc = ff::av_channel_layout_describe(&layout, text, sizeof text);
  ff::av_channel_layout_uninit(&layout);
  if (rc >= 0) return args + ":channel_layout=" + text;
  return args + Format(":channels=%d", dec->ch_layout.nb_channels);
}

std::string BuildGraph(const TLoudnessRequest& request, TMeteredFile& file) {
  const int rc =
      file.Chain.Open(AVMEDIA_TYPE_AUDIO, SourceArgs(file.Decoder.get()), MeterChain(request));
  return rc < 0 ? ErrorText("the loudness meter cannot be made", rc) : std::string();
}

// Takes the meter's figures from the frames the graph gives.
int DrainSink(TMeteredFile& file, AVFrame* frame, TLoudnessFigures& figures) {
  const char* const peaks =
      file.TruePeak ? "lavfi.r128.true_peaks_ch" : "lavfi.r128.sample_peaks_ch";
  for (;;) {
    const int rc = ff::av_buffersink_get_frame(file.Chain.Sink, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    figures.MeasuredUs +=
        ff::av_rescale(frame->nb_samples, 1000000, std::max(frame->sample_rate, 1));
    if (const AVDictionaryEntry* e = ff::av_dict_get(frame->metadata, "lavfi.r128.I", nullptr, 0))
      figures.IntegratedLufs = std::atof(e->value);
    const AVDictionaryEntry* e = nullptr;
    while ((e = ff::av_dict_get(frame->metadata, peaks, e, AV_DICT_IGNORE_SUFFIX))) {
      const double linear = std::atof(e->value);
      if (linear > 0) figures.PeakDb = std::max(figures.PeakDb, 20 * std::log10(linear));
    }
    ff::av_frame_unref(frame);
  }
}

// Hands the decoder's frames to the graph with timestamps in microseconds from the file's start.
int FeedFrames(TMeteredFile& file, AVFrame* decoded, AVFrame* measured, TLoudnessFigures& figures) {
  const AVStream* stream = file.Context->streams[file.Stream];
  const std::int64_t base =
      file.Context->start_time == AV_NOPTS_VALUE ? 0 : file.Context->start_time;
  for (;;) {
    int rc = ff::avcodec_receive_frame(file.Decoder.get(), decoded);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    const int rate = std::max(decoded->sample_rate, 1);
    if (decoded->best_effort_timestamp != AV_NOPTS_VALUE)
      file.NextPts = ff::av_rescale_q(decoded->best_effort_timestamp, stream->time_base,
                                      AVRational{1, 1000000}) -
                     base;
    decoded->pts = file.NextPts;
    file.NextPts += ff::av_rescale(decoded->nb_samples, 1000000, rate);
    rc = ff::av_buffersrc_add_frame_flags(file.Chain.Source, decoded, AV_BUFFERSRC_FLAG_KEEP_REF);
    ff::av_frame_unref(decoded);
    if (rc >= 0) rc = DrainSink(file, measured, figures);
    if (rc < 0) return rc;
  }
}

std::string MeasureAll(TMeteredFile& file, const std::atomic<bool>* stop,
                       const TMeasureProgress& progress, TLoudnessFigures& figures) {
  PacketPtr packet(ff::av_packet_alloc());
  FramePtr decoded(ff::av_frame_alloc());
  FramePtr measured(ff::av_frame_alloc());
  if (!packet || !decoded || !measured) return "out of memory";
  std::int64_t reportedUs = 0;
  for (;;) {
    if (Stopped(stop)) return "stopped";
    const int rc = ff::av_read_frame(file.Context.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return ErrorText("reading the source failed", rc);
    if (packet->stream_index == file.Stream &&
        ff::avcodec_send_packet(file.Decoder.get(), packet.get()) >= 0) {
      if (const int error = FeedFrames(file, decoded.get(), measured.get(), figures); error < 0)
        return ErrorText("measuring the loudness failed", error);
    }
    ff::av_packet_unref(packet.get());
    if (progress && figures.MeasuredUs - reportedUs >= 1000000) {
      reportedUs = figures.MeasuredUs;
      progress(reportedUs);
    }
  }
  ff::avcodec_send_packet(file.Decoder.get(), nullptr);
  int rc = FeedFrames(file, decoded.get(), measured.get(), figures);
  if (rc >= 0) rc = ff::av_buffersrc_add_frame_flags(file.Chain.Source, nullptr, 0);
  if (rc >= 0) rc = DrainSink(file, measured.get(), figures);
  return rc < 0 ? ErrorText("measuring the loudness failed", rc) : std::string();
}

}  // namespace

TLoudnessFigures MeasureLoudness(const TPathFileName& fileName, const TLoudnessRequest& request,
                                 const std::atomic<bool>* stop, const TMeasureProgress& progress) {
  TLoudnessFigures figures;
  TMeteredFile file;
  file.TruePeak = request.TruePeak;
  TAudioInputRequest source;
  source.Stream = request.Stream;
  figures.Error = OpenAudioInput(fileName, source, stop, file);
  if (figures.Error.empty()) {
    SeekToStart(file, request.StartUs);
    figures.Error = BuildGraph(request, file);
  }
  if (figures.Error.empty()) figures.Error = MeasureAll(file, stop, progress, figures);
  if (Stopped(stop)) figures.Error = "stopped";
  return figures;
}

}  // namespace qnb
