#include "media/component/FFResultCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/StrFormat.h"
#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/component/FFAudioInput.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

double Seconds(std::int64_t us) { return double(us) / 1e6; }

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// What decoding found, in samples of the decoded rate.
struct TTally {
  std::int64_t Decoded = 0;      // every sample the decoder gave
  std::int64_t Heard = 0;        // less what the file announces to skip
  std::int64_t Refused = 0;      // durations of the packets the decoder refused
  std::int64_t PendingSkip = 0;  // announced start skip not yet taken
  bool StartAnnounced = false;   // the file announced a start skip
  int LargestFrame = 0;
  int Rate = 0;
  int Frames = 0;

  std::int64_t Us(std::int64_t samples) const {
    return Rate > 0 ? ff::av_rescale(samples, 1000000, Rate) : 0;
  }
};

// The demuxer that reads what a muxer wrote: a short file is read by its
// own format, not by a guess from a few bytes.
const AVInputFormat* DemuxerFor(const std::string& muxer) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"adts", "aac"}, {"ipod", "mov"}, {"mp4", "mov"}, {"3gp", "mov"},
      {"opus", "ogg"}, {"oga", "ogg"},  {"spx", "ogg"}, {"webm", "matroska"}};
  if (muxer.empty()) return nullptr;
  std::string name = muxer;
  for (const auto& [from, to] : aliases)
    if (muxer == from) name = to;
  return ff::av_find_input_format(name.c_str());
}

void CountFrame(const AVFrame* frame, TTally& tally) {
  const int n = frame->nb_samples;
  if (frame->sample_rate > 0) tally.Rate = frame->sample_rate;
  tally.Decoded += n;
  tally.LargestFrame = std::max(tally.LargestFrame, n);
  ++tally.Frames;
  if (frame->flags & AV_FRAME_FLAG_DISCARD) return;
  std::int64_t discard = 0;
  if (const AVFrameSideData* side = ff::av_frame_get_side_data(frame, AV_FRAME_DATA_SKIP_SAMPLES);
      side && side->size >= 8) {
    const std::int64_t skip = ReadLe32(side->data);
    tally.PendingSkip += skip;
    tally.StartAnnounced = tally.StartAnnounced || (skip > 0 && tally.Frames == 1);
    discard = ReadLe32(side->data + 4);
  }
  const std::int64_t skipped = std::min<std::int64_t>(tally.PendingSkip, n);
  tally.PendingSkip -= skipped;
  tally.Heard += std::max<std::int64_t>(0, n - skipped - discard);
}

// Takes every frame the decoder has ready; 0, or the decoding error.
int DrainFrames(AVCodecContext* decoder, AVFrame* frame, TTally& tally) {
  for (;;) {
    const int rc = ff::avcodec_receive_frame(decoder, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    CountFrame(frame, tally);
    ff::av_frame_unref(frame);
  }
}

// The duration of a packet in samples of the decoded rate.
std::int64_t PacketSamples(const TAudioInput& file, const AVPacket* packet, const TTally& tally) {
  const AVStream* stream = file.Context->streams[file.Stream];
  const int rate = tally.Rate > 0 ? tally.Rate : stream->codecpar->sample_rate;
  if (packet->duration > 0 && rate > 0)
    return ff::av_rescale_q(packet->duration, stream->time_base, AVRational{1, rate});
  return tally.LargestFrame;
}

// Hands one packet (null: the end) to the decoder and takes its frames. A
// refusal the check excuses counts the packet's duration and is no error.
int DecodePacket(TAudioInput& file, const AVPacket* packet, AVFrame* frame, bool excuseAll,
                 TTally& tally) {
  AVCodecContext* decoder = file.Decoder.get();
  int rc = ff::avcodec_send_packet(decoder, packet);
  if (rc >= 0 || rc == AVERROR(EAGAIN)) rc = DrainFrames(decoder, frame, tally);
  if (rc >= 0 || rc == AVERROR_EOF) return 0;
  if (!packet || !(excuseAll || rc == AVERROR_PATCHWELCOME)) return rc;
  tally.Refused += PacketSamples(file, packet, tally);
  // A decoder that refused in its receiving half may hold more frames.
  DrainFrames(decoder, frame, tally);
  return 0;
}

// Decodes the whole stream; empty on success, else why it failed.
std::string DecodeToEnd(TAudioInput& file, bool excuseAll, const std::atomic<bool>* stop,
                        TTally& tally) {
  PacketPtr packet(ff::av_packet_alloc());
  FramePtr frame(ff::av_frame_alloc());
  if (!packet || !frame) return "out of memory";
  auto at = [&tally] { return Seconds(tally.Us(tally.Decoded + tally.Refused)); };
  for (;;) {
    if (stop && stop->load()) return "stopped";
    const int rc = ff::av_read_frame(file.Context.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return ErrorText(Format("reading failed at %.2f s", at()), rc);
    const int error = packet->stream_index == file.Stream
                          ? DecodePacket(file, packet.get(), frame.get(), excuseAll, tally)
                          : 0;
    ff::av_packet_unref(packet.get());
    if (error < 0) return ErrorText(Format("decoding failed at %.2f s", at()), error);
  }
  if (const int error = DecodePacket(file, nullptr, frame.get(), excuseAll, tally); error < 0)
    return ErrorText(Format("decoding failed at %.2f s", at()), error);
  if (tally.Frames == 0) return "no audio of the result can be decoded";
  return {};
}

// The length a listener hears, measured as the expectation counts it. The
// trimming a file announces is honoured by some players and not by others
// (and a demuxer may misplace it after a cut start): the count with it and
// the count without it both describe the result, and the nearer one counts.
std::int64_t MeasuredUs(const TTally& tally, const TResultExpectation& expected) {
  // Priming the file does not announce is still the encoder's, not the source's.
  const std::int64_t priming =
      expected.Copied || tally.StartAnnounced ? 0 : std::max(expected.EncoderDelay, 0);
  const auto us = [&](std::int64_t samples) {
    return tally.Us(std::max<std::int64_t>(0, samples + tally.Refused - priming));
  };
  const std::int64_t heard = us(tally.Heard);
  const std::int64_t decoded = us(tally.Decoded);
  return std::llabs(heard - expected.AudioUs) <= std::llabs(decoded - expected.AudioUs) ? heard
                                                                                        : decoded;
}

}  // namespace

std::int64_t ResultCheckToleranceUs(std::int64_t expectedUs, std::int64_t frameUs) {
  return std::max({std::int64_t(50000), std::max<std::int64_t>(expectedUs, 0) / 200, frameUs});
}

std::string CheckResultByDecoding(const TPathFileName& fileName, const TResultExpectation& expected,
                                  const std::atomic<bool>* stop) {
  TAudioInput file;
  TAudioInputRequest request;
  request.What = "the result";
  request.Format = DemuxerFor(expected.Muxer);
  // The announced skips come out as side data, so that both counts are known.
  request.DecoderFlags2 = AV_CODEC_FLAG2_SKIP_MANUAL;
  if (std::string why = OpenAudioInput(fileName, request, stop, file); !why.empty())
    return stop && stop->load() ? "stopped" : why;
  TTally tally;
  tally.Rate = file.Decoder->sample_rate;
  if (std::string why = DecodeToEnd(file, expected.Copied, stop, tally); !why.empty()) return why;
  const std::int64_t measured = MeasuredUs(tally, expected);
  const std::int64_t difference =
      measured > expected.AudioUs ? measured - expected.AudioUs : expected.AudioUs - measured;
  if (difference <= ResultCheckToleranceUs(expected.AudioUs, tally.Us(tally.LargestFrame)))
    return {};
  return Format(expected.Copied ? "the result holds %.2f s of audio, %.2f s were copied into it"
                                : "the result holds %.2f s of audio, %.2f s went into the encoder",
                Seconds(measured), Seconds(expected.AudioUs));
}

}  // namespace qnb
