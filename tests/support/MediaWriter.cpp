/*
 * Encodes a synthetic sine tone, a moving picture and optional DVD-subtitle boxes into one file
 * through the loaded media library functions. WriteWithLibraries allocates the muxer context,
 * opens an encoder and a reusable frame for each audio or video stream, adds their streams and
 * then the subtitle stream, and only after that opens the file and writes the header. Its loop
 * always encodes the stream whose next timestamp is earliest, so packets reach the interleaver in
 * near time order, and it writes each subtitle once every unflushed stream has reached its start.
 * Each StreamState's nextPts both fills frames and decides when that stream flushes; failures
 * become std::runtime_error through Check and Require.
 */
#include "MediaWriter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

namespace qnbtest {
namespace {

using qnb::CodecContextPtr;
using qnb::FramePtr;
using qnb::PacketPtr;
using OutputPtr = std::unique_ptr<AVFormatContext, qnb::OutputContextCloser>;

// Turns a library error code into readable text for the exception messages below.
std::string ErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(code, buf, sizeof buf);
  return buf;
}

// Library calls report failure as a negative return; zero and positive values, such as a byte
// count from the subtitle encoder, pass.
void Check(int rc, const std::string& what) {
  if (rc < 0) throw std::runtime_error(what + ": " + ErrorText(rc));
}

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Per-stream encoding state: nextPts counts samples (audio) or frames (video), endPts is where
// input stops and the flush begins, and flushed takes the stream out of the main loop's choice.
struct StreamState {
  CodecContextPtr ctx;
  AVStream* stream = nullptr;
  FramePtr frame;
  std::int64_t nextPts = 0;  // in ctx->time_base
  std::int64_t endPts = 0;
  bool flushed = false;
};

// Amplitude 0.5 at 440 Hz times (1 + 0.25 × channel), so channel 0 is 440 Hz and channel 1 is 550
// Hz; the phase comes from the absolute sample index, so consecutive frames join without a jump.
double Tone(int channel, std::int64_t sample, int rate) {
  const double t = double(sample) / rate;
  return 0.5 * std::sin(2 * std::numbers::pi * 440.0 * (1 + 0.25 * channel) * t);
}

// Writes one value in [-1, 1] in any of the five handled sample formats, planar or packed. Planar
// keeps a plane per channel indexed by sample; packed interleaves, so stereo sample 3 of channel 1
// lands at index 7. U8 is offset by 128, so 0.0 becomes 128.
void PutSample(AVFrame* f, int ch, int i, double v) {
  const auto fmt = AVSampleFormat(f->format);
  const bool planar = ff::av_sample_fmt_is_planar(fmt);
  const int channels = f->ch_layout.nb_channels;
  uint8_t* base = planar ? f->extended_data[ch] : f->extended_data[0];
  const int k = planar ? i : i * channels + ch;
  switch (ff::av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      base[k] = uint8_t(std::lround(v * 127) + 128);
      break;
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(base)[k] = int16_t(std::lround(v * 32767));
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(base)[k] = int32_t(std::lround(v * 2147483647.0));
      break;
    case AV_SAMPLE_FMT_FLT:
      reinterpret_cast<float*>(base)[k] = float(v);
      break;
    case AV_SAMPLE_FMT_DBL:
      reinterpret_cast<double*>(base)[k] = v;
      break;
    default:
      throw std::runtime_error("unsupported sample format");
  }
}

void FillAudio(StreamState& s) {
  AVFrame* f = s.frame.get();
  // The encoder may still hold a reference to the previous buffer, so the frame is made writable
  // before it is overwritten.
  Check(ff::av_frame_make_writable(f), "frame not writable");
  for (int i = 0; i < f->nb_samples; ++i)
    for (int c = 0; c < f->ch_layout.nb_channels; ++c)
      PutSample(f, c, i, Tone(c, s.nextPts + i, s.ctx->sample_rate));
  // pts is the index of the frame's first sample; nextPts then moves on by a whole frame.
  f->pts = s.nextPts;
  s.nextPts += f->nb_samples;
}

// Fills a 4:2:0 picture: three planes with half-size chroma. Luma is a diagonal gradient shifted
// by 3 per frame and the chroma planes by 2 and 5, so every frame differs; pts is the frame
// number.
void FillVideo(StreamState& s) {
  AVFrame* f = s.frame.get();
  Check(ff::av_frame_make_writable(f), "frame not writable");
  const int n = int(s.nextPts);
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + 3 * n);
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = uint8_t(128 + y + n * 2);
      f->data[2][y * f->linesize[2] + x] = uint8_t(64 + x + n * 5);
    }
  f->pts = s.nextPts++;
}

const AVCodec* FindEncoder(const std::string& name) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(name.c_str());
  Require(codec != nullptr, "encoder not found: " + name);
  return codec;
}

// Uses the encoder's first listed sample format (S16 when it lists none) and a time base of one
// sample, so pts counts samples. Encoders with a fixed frame size get frames of exactly that size,
// others 1024 samples; 1.5 s at 44100 Hz gives endPts 66150.
StreamState OpenAudio(AVFormatContext* oc, const LibAudioStream& a, double seconds) {
  const AVCodec* codec = FindEncoder(a.encoder);
  StreamState s;
  s.ctx.reset(ff::avcodec_alloc_context3(codec));
  AVCodecContext* c = s.ctx.get();
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->sample_rate = a.sampleRate;
  ff::av_channel_layout_default(&c->ch_layout, a.channels);
  c->bit_rate = a.bitRate;
  c->time_base = AVRational{1, a.sampleRate};
  // Containers that keep codec headers globally need them in the encoder's extradata, which must
  // be requested before avcodec_open2.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(ff::avcodec_open2(c, codec, nullptr), "cannot open encoder " + a.encoder);
  s.frame.reset(ff::av_frame_alloc());
  AVFrame* f = s.frame.get();
  f->format = c->sample_fmt;
  f->sample_rate = c->sample_rate;
  Check(ff::av_channel_layout_copy(&f->ch_layout, &c->ch_layout), "channel layout");
  const bool anySize =
      (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0;
  f->nb_samples = anySize ? 1024 : c->frame_size;
  Check(ff::av_frame_get_buffer(f, 0), "audio frame buffer");
  s.endPts = std::llround(seconds * a.sampleRate);
  return s;
}

// The time base is one frame, so pts counts frames and 2 s at 25 fps gives endPts 50; gop_size 12
// caps the distance between keyframes.
StreamState OpenVideo(AVFormatContext* oc, const LibVideoStream& v, double seconds) {
  const AVCodec* codec = FindEncoder(v.encoder);
  StreamState s;
  s.ctx.reset(ff::avcodec_alloc_context3(codec));
  AVCodecContext* c = s.ctx.get();
  c->width = v.width;
  c->height = v.height;
  c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, v.fps};
  c->framerate = AVRational{v.fps, 1};
  c->gop_size = 12;
  c->bit_rate = 400000;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(ff::avcodec_open2(c, codec, nullptr), "cannot open encoder " + v.encoder);
  s.frame.reset(ff::av_frame_alloc());
  AVFrame* f = s.frame.get();
  f->format = c->pix_fmt;
  f->width = c->width;
  f->height = c->height;
  Check(ff::av_frame_get_buffer(f, 0), "video frame buffer");
  s.endPts = std::llround(seconds * v.fps);
  return s;
}

// Must run before the header is written; the muxer may still change the stream's time base then,
// which is why EncodeStep rescales every packet.
void AddStream(AVFormatContext* oc, StreamState& s) {
  s.stream = ff::avformat_new_stream(oc, nullptr);
  Require(s.stream != nullptr, "cannot add a stream");
  s.stream->time_base = s.ctx->time_base;
  Check(ff::avcodec_parameters_from_context(s.stream->codecpar, s.ctx.get()), "stream parameters");
}

// Sends the next frame (or the flush) and writes every packet it yields.
void EncodeStep(AVFormatContext* oc, StreamState& s, AVPacket* pkt) {
  const bool audio = s.ctx->codec_type == AVMEDIA_TYPE_AUDIO;
  // While input remains one frame is sent; once nextPts reaches endPts a null frame starts the
  // drain and the stream is marked flushed.
  if (s.nextPts < s.endPts) {
    audio ? FillAudio(s) : FillVideo(s);
    Check(ff::avcodec_send_frame(s.ctx.get(), s.frame.get()), "send frame");
  } else {
    Check(ff::avcodec_send_frame(s.ctx.get(), nullptr), "flush encoder");
    s.flushed = true;
  }
  for (;;) {
    const int rc = ff::avcodec_receive_packet(s.ctx.get(), pkt);
    // EAGAIN means the encoder wants more input, EOF that the drain has ended.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    Check(rc, "encode");
    ff::av_packet_rescale_ts(pkt, s.ctx->time_base, s.stream->time_base);
    pkt->stream_index = s.stream->index;
    Check(ff::av_interleaved_write_frame(oc, pkt), "write packet");
  }
}

// The subtitle stream of a job and the boxes still to write.
struct SubtitleTrack {
  CodecContextPtr ctx;
  AVStream* stream = nullptr;
  std::vector<LibSubtitleBox> boxes;
  size_t next = 0;
};

// A job without boxes gets an empty track and no stream. The millisecond time base matches the
// unit of end_display_time.
SubtitleTrack OpenSubtitles(AVFormatContext* oc, const LibWriteJob& job) {
  SubtitleTrack t;
  t.boxes = job.subtitles;
  if (t.boxes.empty()) return t;
  Require(job.video.has_value(), "subtitles need a video");
  const AVCodec* codec = FindEncoder("dvdsub");
  t.ctx.reset(ff::avcodec_alloc_context3(codec));
  AVCodecContext* c = t.ctx.get();
  c->width = job.video->width;
  c->height = job.video->height;
  c->time_base = AVRational{1, 1000};
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(ff::avcodec_open2(c, codec, nullptr), "cannot open encoder dvdsub");
  t.stream = ff::avformat_new_stream(oc, nullptr);
  Require(t.stream != nullptr, "cannot add a stream");
  t.stream->time_base = c->time_base;
  Check(ff::avcodec_parameters_from_context(t.stream->codecpar, c), "stream parameters");
  return t;
}

// Writes the next box as one subtitle event: index 1 of a transparent/white
// palette over the whole rectangle.
void WriteSubtitle(AVFormatContext* oc, SubtitleTrack& t, AVPacket* pkt) {
  // Every pixel is palette index 1, index 0 being the transparent entry. For start 0.4 and end
  // 0.8, sub.pts is 400000 in AV_TIME_BASE units, end_display_time is 400 ms, and the packet gets
  // pts 400 in a millisecond stream time base. The 1 MiB buffer bounds one encoded event.
  const LibSubtitleBox& b = t.boxes[t.next++];
  std::vector<std::uint8_t> pixels(std::size_t(b.width) * b.height, 1);
  std::uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff808080};
  AVSubtitleRect rect{};
  rect.x = b.x;
  rect.y = b.y;
  rect.w = b.width;
  rect.h = b.height;
  rect.nb_colors = 4;
  rect.type = SUBTITLE_BITMAP;
  rect.data[0] = pixels.data();
  rect.linesize[0] = b.width;
  rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
  AVSubtitleRect* rects[] = {&rect};
  AVSubtitle sub{};
  sub.num_rects = 1;
  sub.rects = rects;
  sub.pts = std::llround(b.start * AV_TIME_BASE);
  sub.end_display_time = std::uint32_t(std::llround((b.end - b.start) * 1000));
  std::vector<std::uint8_t> buf(1 << 20);
  const int size = ff::avcodec_encode_subtitle(t.ctx.get(), buf.data(), int(buf.size()), &sub);
  Check(size, "encode subtitle");
  Check(ff::av_new_packet(pkt, size), "subtitle packet");
  std::memcpy(pkt->data, buf.data(), std::size_t(size));
  pkt->pts = pkt->dts = ff::av_rescale_q(sub.pts, AVRational{1, AV_TIME_BASE}, t.stream->time_base);
  pkt->duration = ff::av_rescale_q(sub.end_display_time, AVRational{1, 1000}, t.stream->time_base);
  pkt->stream_index = t.stream->index;
  Check(ff::av_interleaved_write_frame(oc, pkt), "write packet");
}

}  // namespace

void WriteWithLibraries(const LibWriteJob& job) {
  // The libraries load first so every ff:: call below has a target.
  if (!qnb::FFLoader().LoadSet(qnb::EncoderLibraries))
    throw std::runtime_error("media libraries: " + qnb::FFLoader().LastLoadError());
  const std::string file = job.file.string();
  AVFormatContext* raw = nullptr;
  Check(ff::avformat_alloc_output_context2(&raw, nullptr, job.muxer.c_str(), file.c_str()),
        "no muxer " + job.muxer);
  OutputPtr oc(raw);
  std::vector<StreamState> streams;
  if (job.video) streams.push_back(OpenVideo(oc.get(), *job.video, job.seconds));
  if (job.audio) streams.push_back(OpenAudio(oc.get(), *job.audio, job.seconds));
  for (auto& s : streams) AddStream(oc.get(), s);
  SubtitleTrack subtitles = OpenSubtitles(oc.get(), job);
  // The file is opened only after all streams exist, because the header needs each stream's
  // parameters.
  Check(ff::avio_open(&oc->pb, file.c_str(), AVIO_FLAG_WRITE), "cannot create " + file);
  Check(ff::avformat_write_header(oc.get(), nullptr), "write header");
  PacketPtr pkt(ff::av_packet_alloc());
  for (;;) {
    // av_compare_ts compares across time bases: audio at sample 44100 (1.0 s) against video at
    // frame 24 (0.96 s) picks the video. next stays null once every stream has flushed.
    StreamState* next = nullptr;  // the stream that lags behind
    for (auto& s : streams)
      if (!s.flushed && (!next || ff::av_compare_ts(s.nextPts, s.ctx->time_base, next->nextPts,
                                                    next->ctx->time_base) < 0))
        next = &s;
    // Each subtitle goes in once the streams have reached its start.
    while (subtitles.next < subtitles.boxes.size() &&
           (!next || subtitles.boxes[subtitles.next].start <=
                         double(next->nextPts) * av_q2d(next->ctx->time_base)))
      WriteSubtitle(oc.get(), subtitles, pkt.get());
    // Reached only after the subtitle loop above has written all remaining boxes, since a null
    // next admits every one.
    if (!next) break;
    EncodeStep(oc.get(), *next, pkt.get());
  }
  // Finishes the container; OutputPtr closes the output when it goes out of scope, also on the
  // exception paths.
  Check(ff::av_write_trailer(oc.get()), "write trailer");
}

}  // namespace qnbtest
