// The check of a finished result: its file is decoded completely with the
// same libraries that wrote it, and the audio it gives back must last as
// long as the audio that went into the encoder.
//
// Runs on the conversion thread after the task has closed its files (any
// thread will do: it keeps no state). The libraries must be loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/component/EncoderRecords.h"

namespace qnb {

// How far the decoded duration may stray from the expected one:
// max(50 ms, 0.5 %), in microseconds.
std::int64_t ResultCheckToleranceUs(std::int64_t expectedUs);

// Decodes the first audio stream of the file to its end. Empty when every
// packet decodes and the decoded audio lasts expectedUs within the
// tolerance; otherwise what failed ("the result holds 1.20 s of audio, 3.00 s
// went into the encoder", "decoding failed at 0.52 s: ..."). A set stop flag
// ends the check early with the text "stopped".
std::string CheckResultByDecoding(const TPathFileName& fileName, std::int64_t expectedUs,
                                  const std::atomic<bool>* stop = nullptr);

}  // namespace qnb
