#include "CoreConvert.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "media/base/FFOwners.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"
#include "media/options/FFmpegOpt.h"

namespace qnbtest {

namespace {

// The core as the lifecycle layer would drive it, run on the test's thread.
class TDirectTask : public qnb::TCustomFFmpeg {};

double SampleValue(const AVFrame& f, AVSampleFormat fmt, int plane, int index) {
  const std::uint8_t* p = f.extended_data[plane];
  switch (fmt) {
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const std::int16_t*>(p)[index] / 32768.0;
    case AV_SAMPLE_FMT_S32:
      return reinterpret_cast<const std::int32_t*>(p)[index] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(p)[index];
    case AV_SAMPLE_FMT_DBL:
      return reinterpret_cast<const double*>(p)[index];
    default:
      return 0;  // formats the decoders of the tests do not deliver
  }
}

// Raises each channel's peak to the largest absolute sample of a decoded
// frame, planar or interleaved.
void FramePeaks(const AVFrame& f, std::vector<double>& peaks, std::int64_t& nonFinite) {
  const auto fmt = AVSampleFormat(f.format);
  const AVSampleFormat packed = ff::av_get_packed_sample_fmt(fmt);
  const int channels = f.ch_layout.nb_channels;
  const bool planar = ff::av_sample_fmt_is_planar(fmt);
  if (int(peaks.size()) < channels) peaks.resize(channels, 0.0);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < f.nb_samples; ++i) {
      const double v =
          planar ? SampleValue(f, packed, c, i) : SampleValue(f, packed, 0, i * channels + c);
      if (!std::isfinite(v)) ++nonFinite;
      peaks[c] = std::max(peaks[c], std::abs(v));
    }
}

}  // namespace

ConvertResult Convert(const std::filesystem::path& in, const std::string& inOpts,
                      const std::filesystem::path& out, const std::string& outOpts) {
  return ConvertInputs({{in, inOpts}}, out, outOpts);
}

ConvertResult ConvertInputs(const std::vector<ConvertInput>& inputs,
                            const std::filesystem::path& out, const std::string& outOpts) {
  ConvertResult r;
  if (!qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) {
    r.error = qnb::FFLoader().LastLoadError();
    return r;
  }
  try {
    TDirectTask task;
    int ret = 0;
    for (const ConvertInput& in : inputs) {
      qnb::TFileOptions o;
      task.InitFileOptions(o);
      ret = task.OpenInputFile(o, in.opts, in.file.string(), "");
      task.FreeFileOptions(o);
      if (ret < 0) {
        r.error = task.LastErrorText;
        return r;
      }
    }
    qnb::TFileOptions oo;
    task.InitFileOptions(oo);
    ret = task.OpenOutputFile(oo, outOpts, false, out.string(), "");
    task.FreeFileOptions(oo);
    if (ret < 0) {
      r.error = task.LastErrorText;
      return r;
    }
    if (!task.InitializeTranscode()) {
      r.error = task.LastErrorText;
      return r;
    }
    struct Counters {
      TDirectTask& task;
      ConvertResult& r;
      ~Counters() {
        r.dupFrames = task.DupFrames;
        r.dropFrames = task.DropFrames;
      }
    } counters{task, r};
    task.Transcode();
    r.ok = true;
    r.succeeded = task.TranscodeSucceeded;
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

MediaInfo Inspect(const std::filesystem::path& file) {
  MediaInfo info;
  qnb::FFLoader().LoadSet(qnb::EncoderLibraries);
  AVFormatContext* raw = nullptr;
  if (ff::avformat_open_input(&raw, file.string().c_str(), nullptr, nullptr) < 0) return info;
  qnb::InputContextPtr s(raw);
  if (ff::avformat_find_stream_info(raw, nullptr) < 0) return info;
  info.opened = true;
  info.formatName = raw->iformat->name;
  int audio = -1;
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVCodecParameters* par = raw->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && !info.audioStreams++) audio = int(i);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) info.videoStreams++;
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) info.subtitleStreams++;
  }
  if (const AVDictionaryEntry* e = ff::av_dict_get(raw->metadata, "comment", nullptr, 0))
    info.comment = e->value;
  if (audio < 0) return info;
  AVStream* st = raw->streams[audio];
  if (const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "comment", nullptr, 0))
    info.comment = e->value;
  if (const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "encoder", nullptr, 0))
    info.encoderTag = e->value;
  info.codec = ff::avcodec_get_name(st->codecpar->codec_id);
  info.channels = st->codecpar->ch_layout.nb_channels;
  info.sampleRate = st->codecpar->sample_rate;

  const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
  qnb::CodecContextPtr dec(ff::avcodec_alloc_context3(codec));
  ff::avcodec_parameters_to_context(dec.get(), st->codecpar);
  dec->pkt_timebase = st->time_base;
  if (ff::avcodec_open2(dec.get(), codec, nullptr) < 0) return info;
  AVPacket* pkt = ff::av_packet_alloc();
  AVFrame* frame = ff::av_frame_alloc();
  std::int64_t lastDts = AV_NOPTS_VALUE;
  auto drain = [&] {
    while (ff::avcodec_receive_frame(dec.get(), frame) >= 0) {
      info.decodedSamples += frame->nb_samples;
      FramePeaks(*frame, info.channelPeaks, info.nonFinite);
      ff::av_frame_unref(frame);
    }
  };
  while (ff::av_read_frame(raw, pkt) >= 0) {
    if (pkt->stream_index == audio) {
      info.packets++;
      info.payloadBytes += pkt->size;
      if (pkt->dts != AV_NOPTS_VALUE) {
        if (lastDts != AV_NOPTS_VALUE && pkt->dts <= lastDts) info.dtsIncreasing = false;
        lastDts = pkt->dts;
        if (st->codecpar->sample_rate > 0)
          info.packetDts.push_back(
              ff::av_rescale_q(pkt->dts, st->time_base, AVRational{1, st->codecpar->sample_rate}));
      }
      if (pkt->duration > 0 && st->codecpar->sample_rate > 0)
        info.packetDurations.push_back(int(ff::av_rescale_q(
            pkt->duration, st->time_base, AVRational{1, st->codecpar->sample_rate})));
      if (ff::avcodec_send_packet(dec.get(), pkt) < 0) info.decodeErrors++;
      drain();
    }
    ff::av_packet_unref(pkt);
  }
  ff::avcodec_send_packet(dec.get(), nullptr);
  drain();
  ff::av_frame_free(&frame);
  ff::av_packet_free(&pkt);
  for (double p : info.channelPeaks) info.peak = std::max(info.peak, p);
  return info;
}

VideoInfo InspectVideo(const std::filesystem::path& file) {
  VideoInfo info;
  qnb::FFLoader().LoadSet(qnb::EncoderLibraries);
  AVFormatContext* raw = nullptr;
  if (ff::avformat_open_input(&raw, file.string().c_str(), nullptr, nullptr) < 0) return info;
  qnb::InputContextPtr s(raw);
  if (ff::avformat_find_stream_info(raw, nullptr) < 0) return info;
  int video = -1;
  for (unsigned i = 0; i < raw->nb_streams && video < 0; ++i)
    if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = int(i);
  if (video < 0) return info;
  AVStream* st = raw->streams[video];
  info.opened = true;
  info.codec = ff::avcodec_get_name(st->codecpar->codec_id);
  info.width = st->codecpar->width;
  info.height = st->codecpar->height;
  if (st->avg_frame_rate.den) info.frameRate = av_q2d(st->avg_frame_rate);
  const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
  qnb::CodecContextPtr dec(ff::avcodec_alloc_context3(codec));
  ff::avcodec_parameters_to_context(dec.get(), st->codecpar);
  dec->pkt_timebase = st->time_base;
  if (ff::avcodec_open2(dec.get(), codec, nullptr) < 0) return info;
  qnb::PacketPtr pkt(ff::av_packet_alloc());
  qnb::FramePtr frame(ff::av_frame_alloc());
  auto drain = [&] {
    while (ff::avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      info.frames++;
      const char* name = ff::av_get_pix_fmt_name(AVPixelFormat(frame->format));
      info.pixFmt = name ? name : "";
      if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        info.frameTimes.push_back(double(frame->best_effort_timestamp) * av_q2d(st->time_base));
      ff::av_frame_unref(frame.get());
    }
  };
  while (ff::av_read_frame(raw, pkt.get()) >= 0) {
    if (pkt->stream_index == video) {
      if ((pkt->flags & AV_PKT_FLAG_KEY) && pkt->pts != AV_NOPTS_VALUE)
        info.keyTimes.push_back(double(pkt->pts) * av_q2d(st->time_base));
      if (ff::avcodec_send_packet(dec.get(), pkt.get()) < 0) info.decodeErrors++;
      drain();
    }
    ff::av_packet_unref(pkt.get());
  }
  ff::avcodec_send_packet(dec.get(), nullptr);
  drain();
  return info;
}

}  // namespace qnbtest
