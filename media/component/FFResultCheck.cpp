#include "media/component/FFResultCheck.h"

#include <algorithm>

#include "common/StrFormat.h"
#include "media/base/FFFileNames.h"
#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

int StopRequested(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(); }

double Seconds(std::int64_t us) { return double(us) / 1e6; }

// The open result and the decoder of its first audio stream.
struct TCheckedFile {
  InputContextPtr Context;
  CodecContextPtr Decoder;
  int Stream = -1;
};

// Opens the file and its decoder; empty on success, else why not.
std::string OpenCheckedFile(const TPathFileName& fileName, const std::atomic<bool>* stop,
                            TCheckedFile& file) {
  file.Context.reset(ff::avformat_alloc_context());
  if (!file.Context) return "out of memory";
  if (stop)
    file.Context->interrupt_callback = {&StopRequested, const_cast<std::atomic<bool>*>(stop)};
  AVFormatContext* raw = file.Context.release();  // the library frees it when opening fails
  int rc = ff::avformat_open_input(&raw, MakeFFmpegFileName(fileName).c_str(), nullptr, nullptr);
  file.Context.reset(raw);
  if (rc < 0) return ErrorText("the result cannot be opened", rc);
  rc = ff::avformat_find_stream_info(file.Context.get(), nullptr);
  if (rc < 0) return ErrorText("the result cannot be read", rc);
  const AVCodec* codec = nullptr;
  file.Stream = ff::av_find_best_stream(file.Context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (file.Stream < 0 || !codec) return "the result has no audio stream that can be decoded";
  file.Decoder.reset(ff::avcodec_alloc_context3(codec));
  if (!file.Decoder) return "out of memory";
  const AVStream* stream = file.Context->streams[file.Stream];
  rc = ff::avcodec_parameters_to_context(file.Decoder.get(), stream->codecpar);
  if (rc >= 0) rc = ff::avcodec_open2(file.Decoder.get(), codec, nullptr);
  if (rc < 0) return ErrorText("the result's decoder cannot be opened", rc);
  return {};
}

// Takes every frame the decoder has ready; 0, or the decoding error.
int DrainFrames(AVCodecContext* decoder, AVFrame* frame, std::int64_t& decodedUs) {
  for (;;) {
    const int rc = ff::avcodec_receive_frame(decoder, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    if (frame->sample_rate > 0)
      decodedUs += ff::av_rescale(frame->nb_samples, 1000000, frame->sample_rate);
    ff::av_frame_unref(frame);
  }
}

// Hands the packet (null: the end) to the decoder and takes its frames.
int DecodePacket(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
                 std::int64_t& decodedUs) {
  const int rc = ff::avcodec_send_packet(decoder, packet);
  return rc < 0 ? rc : DrainFrames(decoder, frame, decodedUs);
}

// Decodes the whole stream; empty on success, else why it failed.
std::string DecodeToEnd(TCheckedFile& file, const std::atomic<bool>* stop,
                        std::int64_t& decodedUs) {
  PacketPtr packet(ff::av_packet_alloc());
  FramePtr frame(ff::av_frame_alloc());
  if (!packet || !frame) return "out of memory";
  AVCodecContext* decoder = file.Decoder.get();
  for (;;) {
    if (stop && stop->load()) return "stopped";
    const int rc = ff::av_read_frame(file.Context.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return ErrorText(Format("reading failed at %.2f s", Seconds(decodedUs)), rc);
    const int error = packet->stream_index == file.Stream
                          ? DecodePacket(decoder, packet.get(), frame.get(), decodedUs)
                          : 0;
    ff::av_packet_unref(packet.get());
    if (error < 0) return ErrorText(Format("decoding failed at %.2f s", Seconds(decodedUs)), error);
  }
  if (const int error = DecodePacket(decoder, nullptr, frame.get(), decodedUs); error < 0)
    return ErrorText(Format("decoding failed at %.2f s", Seconds(decodedUs)), error);
  return {};
}

}  // namespace

std::int64_t ResultCheckToleranceUs(std::int64_t expectedUs) {
  return std::max<std::int64_t>(50000, std::max<std::int64_t>(expectedUs, 0) / 200);
}

std::string CheckResultByDecoding(const TPathFileName& fileName, std::int64_t expectedUs,
                                  const std::atomic<bool>* stop) {
  TCheckedFile file;
  if (std::string why = OpenCheckedFile(fileName, stop, file); !why.empty())
    return stop && stop->load() ? "stopped" : why;
  std::int64_t decodedUs = 0;
  if (std::string why = DecodeToEnd(file, stop, decodedUs); !why.empty()) return why;
  const std::int64_t difference =
      decodedUs > expectedUs ? decodedUs - expectedUs : expectedUs - decodedUs;
  if (difference > ResultCheckToleranceUs(expectedUs))
    return Format("the result holds %.2f s of audio, %.2f s went into the encoder",
                  Seconds(decodedUs), Seconds(expectedUs));
  return {};
}

}  // namespace qnb
