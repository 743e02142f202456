// The check of a finished result: its file is decoded completely with the
// same libraries that wrote it, and the audio a listener will hear from it
// must last as long as the audio that went into it.
//
// Both sides count the same thing. An encoded result is measured after the
// delay and padding the file announces (an MP4 edit list, the LAME header,
// Opus pre-skip, Ogg end trimming) and after the encoder's own priming where
// the container has no place to announce it (AAC in ADTS); it must match the
// audio handed to the encoder. A copied stream is decoded packet by packet as
// it was written and must match the packets' durations.
//
// Runs on the conversion thread after the task has closed its files (any
// thread will do: it keeps no state). The libraries must be loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/component/EncoderRecords.h"

namespace qnb {

// What went into a result, as the conversion knows it.
struct TResultExpectation {
  std::int64_t AudioUs = 0;  // the encoder's input, or the copied packets' duration
  bool Copied = false;       // the audio stream was copied, not encoded
  int EncoderDelay = 0;      // samples of priming the encoder put before the audio
  std::string Muxer;         // short name of the format that wrote it; empty: probe
};

// How far the decoded duration may stray from the expected one, in
// microseconds: max(50 ms, 0.5 %, one frame of the result's codec).
std::int64_t ResultCheckToleranceUs(std::int64_t expectedUs, std::int64_t frameUs = 0);

// Decodes the first audio stream of the file to its end. Empty when it
// decodes and lasts as expected within the tolerance; otherwise what failed
// ("the result holds 1.20 s of audio, 3.00 s went into the encoder",
// "decoding failed at 0.52 s: ..."). A packet the decoder refuses counts
// with its duration, as a conversion counts a damaged frame of its source:
// in a copied stream whatever the refusal, in an encoded one only for a
// feature the decoder lacks. A set stop flag ends the check early with the
// text "stopped".
std::string CheckResultByDecoding(const TPathFileName& fileName, const TResultExpectation& expected,
                                  const std::atomic<bool>* stop = nullptr);

}  // namespace qnb
