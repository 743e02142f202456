// A file opened for one of its audio streams: the demuxer and that stream's
// decoder, for the passes that decode audio outside a conversion (the
// result check, the loudness meter). Reading stops when the caller's flag
// is raised.
#pragma once

#include <atomic>
#include <string>

#include "media/base/FFOwners.h"
#include "media/component/EncoderRecords.h"

namespace qnb {

struct TAudioInput {
  InputContextPtr Context;
  CodecContextPtr Decoder;
  int Stream = -1;
};

struct TAudioInputRequest {
  const char* What = "the source";        // how the errors name the file
  const AVInputFormat* Format = nullptr;  // nullptr: probed from the file
  int Stream = -1;                        // the stream wanted; -1: the best audio stream
  int DecoderFlags2 = 0;                  // AV_CODEC_FLAG2_* for the decoder
};

// Empty on success, else why not ("<What> cannot be opened: ...").
std::string OpenAudioInput(const TPathFileName& fileName, const TAudioInputRequest& request,
                           const std::atomic<bool>* stop, TAudioInput& input);

}  // namespace qnb
