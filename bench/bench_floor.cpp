// The least any program can spend around an encoder of the media libraries:
// reads a 16-bit stereo WAV, converts the samples to planar float itself,
// hands the encoder frames of exactly its frame size and muxes the packets.
// No demuxer, decoder or filter graph. The benchmark compares the core with
// this to tell the pipeline's own cost from the encoder interface's.
//   qnb_bench_floor INPUT.wav OUTPUT ENCODER FORMAT BITRATE
// Prints the CPU seconds of the encoding like qnb_bench_core.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Positions the stream at the first sample of the "data" chunk.
bool SkipToData(std::ifstream& in) {
  char id[4];
  std::uint32_t size = 0;
  in.seekg(12);
  while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
    if (std::string(id, 4) == "data") return true;
    in.seekg(size + (size & 1), std::ios::cur);
  }
  return false;
}

void Drain(AVCodecContext* enc, AVFormatContext* s, AVPacket* pkt) {
  while (ff::avcodec_receive_packet(enc, pkt) >= 0) {
    ff::av_packet_rescale_ts(pkt, enc->time_base, s->streams[0]->time_base);
    pkt->stream_index = 0;
    ff::av_interleaved_write_frame(s, pkt);
  }
}

int Encode(std::ifstream& in, AVCodecContext* enc, AVFormatContext* s) {
  qnb::FramePtr frame(ff::av_frame_alloc());
  qnb::PacketPtr pkt(ff::av_packet_alloc());
  const int size = enc->frame_size > 0 ? enc->frame_size : 1024;
  std::vector<std::int16_t> pcm(std::size_t(size) * 2);
  for (std::int64_t pts = 0;;) {
    in.read(reinterpret_cast<char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    const int n = int(in.gcount() / 4);
    if (n <= 0) break;
    frame->nb_samples = n;
    frame->format = enc->sample_fmt;
    ff::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return 1;
    auto* left = reinterpret_cast<float*>(frame->data[0]);
    auto* right = reinterpret_cast<float*>(frame->data[1]);
    for (int i = 0; i < n; ++i) {
      left[i] = pcm[2 * i] / 32768.0f;
      right[i] = pcm[2 * i + 1] / 32768.0f;
    }
    frame->pts = pts;
    pts += n;
    if (ff::avcodec_send_frame(enc, frame.get()) < 0) return 1;
    ff::av_frame_unref(frame.get());
    Drain(enc, s, pkt.get());
  }
  ff::avcodec_send_frame(enc, nullptr);
  Drain(enc, s, pkt.get());
  return ff::av_write_trailer(s) < 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: qnb_bench_floor INPUT.wav OUTPUT ENCODER FORMAT BITRATE\n");
    return 2;
  }
  if (!qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) {
    std::fprintf(stderr, "%s\n", qnb::FFLoader().LastLoadError().c_str());
    return 1;
  }
  const double loaded = CpuSeconds();
  std::ifstream in(argv[1], std::ios::binary);
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(argv[3]);
  AVFormatContext* raw = nullptr;
  if (!in || !SkipToData(in) || !codec ||
      ff::avformat_alloc_output_context2(&raw, nullptr, argv[4], argv[2]) < 0) {
    std::fprintf(stderr, "qnb_bench_floor: cannot set up %s -> %s\n", argv[1], argv[2]);
    return 1;
  }
  std::unique_ptr<AVFormatContext, qnb::OutputContextCloser> s(raw);
  qnb::CodecContextPtr enc(ff::avcodec_alloc_context3(codec));
  enc->sample_rate = 44100;
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->bit_rate = std::stoll(argv[5]);
  enc->time_base = AVRational{1, 44100};
  ff::av_channel_layout_default(&enc->ch_layout, 2);
  if (s->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVStream* st = ff::avformat_new_stream(s.get(), nullptr);
  if (st) st->time_base = enc->time_base;
  if (!st || ff::avcodec_open2(enc.get(), codec, nullptr) < 0 ||
      ff::avcodec_parameters_from_context(st->codecpar, enc.get()) < 0 ||
      ff::avio_open(&s->pb, argv[2], AVIO_FLAG_WRITE) < 0 ||
      ff::avformat_write_header(s.get(), nullptr) < 0) {
    std::fprintf(stderr, "qnb_bench_floor: cannot open the encoder or the output\n");
    return 1;
  }
  const int ret = Encode(in, enc.get(), s.get());
  std::printf("loading-cpu %.3f\nconversion-cpu %.3f\n", loaded, CpuSeconds() - loaded);
  return ret;
}
