// What a conversion does with a job's measured loudness: the gain and the
// limiter that bring it to the target, or the ReplayGain tags that tell
// players how far to turn it, and the comment that says what was done.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ComprParams.h"

namespace qnb {

// ReplayGain 2.0's reference loudness, and the one Opus gains count from.
inline constexpr double kReplayGainReference = -18.0;
inline constexpr double kOpusGainReference = -23.0;
// Integrated loudness at or below this is silence: it gets no gain.
inline constexpr double kSilenceLufs = -70.0;

// A job's measured loudness, and its album's where the album shares a gain.
struct TJobLoudness {
  bool Measured = false;
  double IntegratedLufs = kSilenceLufs;
  // The true peak for ReplayGain tags; the sample peak for normalising,
  // where the limiter, which keeps room for the peaks between samples, acts
  // on sample peaks (and the meter does half the work).
  double PeakDb = -200.0;
  double AlbumLufs = kSilenceLufs;  // the track's own figures outside album mode
  double AlbumPeakDb = -200.0;
  double Seconds = 0;  // audio measured
  // What the limiter takes off the loudness, measured by a second pass
  // through the gain and the limiter; the gain makes it up.
  double LimiterLossDb = 0;
  bool Copied = false;  // the conversion copies the audio stream: no gain
};

struct TLoudnessPlan {
  bool Silent = false;    // nothing above the gate: no gain
  double GainDb = 0;      // the linear gain the conversion applies
  double LimitedDb = 0;   // how far the limiter must pull true peaks down; 0: no limiter
  double BeforeLufs = 0;  // the track as measured
  double AfterLufs = 0;   // the track as it will be
};

// The gain of normalisation mode (the album's in album mode) and where it
// would push true peaks over the ceiling.
TLoudnessPlan PlanLoudness(const TComprParams& params, const TJobLoudness& figures);

// The audio filter chain of a plan ("volume=5.30dB", then a limiter when
// needed); empty when the plan changes nothing.
std::string LoudnessFilter(const TComprParams& params, const TLoudnessPlan& plan);

// ReplayGain tags (name, value) for the container the muxer writes; Opus
// also gets its R128 gains. Empty for containers without such tags.
using TTag = std::pair<std::string, std::string>;
std::vector<TTag> ReplayGainTags(const TComprParams& params, const TJobLoudness& figures,
                                 const std::string& muxer);
// Whether the muxer writes the tags itself ("-metadata"); MP4 files get
// theirs after the conversion (AddItunesFreeformTags).
bool MuxerWritesReplayGain(const std::string& muxer);
// ReplayGainTags as "-metadata" option items, for the muxers that write them.
std::vector<std::string> ReplayGainItems(const TComprParams& params, const TJobLoudness& figures,
                                         const std::string& muxer);

// "-21.3 LUFS → -16.0 LUFS, gain +5.3 dB, limited 0.4 dB", the ReplayGain
// figures, or why nothing was changed.
std::string LoudnessComment(const TComprParams& params, const TJobLoudness& figures);

// Joint integrated loudness and peak of an album's tracks, weighted by their
// durations; silent tracks count as silence.
struct TTrackLoudness {
  double Lufs = kSilenceLufs;
  double PeakDb = -200.0;
  double Seconds = 0;
};
TTrackLoudness AlbumLoudness(const std::vector<TTrackLoudness>& tracks);

}  // namespace qnb
