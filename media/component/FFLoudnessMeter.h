// The loudness of a file's audio as a conversion will encode it: the whole
// stream (or the cut of it) is decoded, brought to the chosen channel count
// and measured with the libraries' EBU R128 meter (integrated loudness and
// true peak).
//
// Runs on the calling thread and keeps no state: a conversion's worker
// thread calls it before the conversion opens its files. The libraries must
// be loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "media/component/EncoderRecords.h"

namespace qnb {

// The meter's gate: integrated loudness below it means silence.
inline constexpr double kLoudnessGateLufs = -70.0;

// What part of the source is measured, as the conversion will take it.
struct TLoudnessRequest {
  std::int64_t StartUs = 0;     // the cut's begin; 0 from the start
  std::int64_t DurationUs = 0;  // the cut's length; 0 to the end
  int Channels = 0;             // 1 or 2 when the conversion mixes down; 0 keeps the source's
  int Stream = -1;              // the audio stream; -1: the best one
  // The true peak (oversampled, which doubles the meter's work); false: the
  // sample peak.
  bool TruePeak = true;
  // Filters the audio passes before the meter ("volume=3dB,alimiter=..."),
  // to measure what a gain and a limiter make of it; empty: none.
  std::string Filters;
};

struct TLoudnessFigures {
  double IntegratedLufs = kLoudnessGateLufs;  // at or below the gate for silence
  double PeakDb = -200.0;                     // dBTP or dBFS as asked, the loudest channel
  std::int64_t MeasuredUs = 0;                // audio measured
  std::string Error;                          // empty on success; "stopped" when stopped
};

// Called now and then with the microseconds of audio measured so far.
using TMeasureProgress = std::function<void(std::int64_t measuredUs)>;

// Measures the file; a set stop flag ends it early with Error "stopped".
TLoudnessFigures MeasureLoudness(const TPathFileName& fileName, const TLoudnessRequest& request,
                                 const std::atomic<bool>* stop = nullptr,
                                 const TMeasureProgress& progress = {});

}  // namespace qnb
