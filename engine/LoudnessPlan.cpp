/*
 * Turns a job's measured loudness into what its conversion does. PlanLoudness derives the gain
 * toward the target from the track's or the album's loudness, then adds the limiter's measured
 * loss when peaks would pass the limit level. LoudnessFilter renders that plan as filters, and
 * LoudnessComment describes it. ReplayGainTags gives tag values instead, ReplayGainItems wraps
 * them as options, and AlbumLoudness joins tracks' figures into an album's.
 */
#include "engine/LoudnessPlan.h"

#include <algorithm>
#include <cmath>

#include "common/StrFormat.h"

namespace qnb {

namespace {

// Room the limiter keeps below the ceiling for peaks between samples, and
// for the overshoot of lossy encoders.
constexpr double kLosslessMarginDb = 0.5;
constexpr double kLossyMarginDb = 2.0;

// Settings keep dB and LUFS in tenths: -160 is -16.0.
double Tenths(std::int32_t value) { return value / 10.0; }

bool Silent(double lufs) { return lufs <= kSilenceLufs; }

// Where the limiter holds sample peaks: below the ceiling by the room for
// the peaks between samples (and a lossy encoder's overshoot).
double LimitLevelDb(const TComprParams& params) {
  // A ceiling of -10 tenths puts the limit at -1.5 dB for FLAC and -3.0 dB for every other format.
  const double margin = params.FileFormat == ffFLAC ? kLosslessMarginDb : kLossyMarginDb;
  return Tenths(params.TruePeakCeiling) - margin;
}

double GainTo(double reference, const TComprParams& params, const TJobLoudness& figures) {
  return reference - (params.LoudnessAlbum ? figures.AlbumLufs : figures.IntegratedLufs);
}

std::string Item(const char* key, const std::string& value) {
  return Format("-metadata %s=\"%s\"", key, value.c_str());
}

}  // namespace

TLoudnessPlan PlanLoudness(const TComprParams& params, const TJobLoudness& figures) {
  TLoudnessPlan plan;
  plan.BeforeLufs = plan.AfterLufs = figures.IntegratedLufs;
  const double joint = params.LoudnessAlbum ? figures.AlbumLufs : figures.IntegratedLufs;
  // Silence in either the track or the figure that sets the gain cancels normalising.
  plan.Silent = Silent(figures.IntegratedLufs) || Silent(joint);
  if (params.Loudness != lmTarget || !figures.Measured || plan.Silent || figures.Copied)
    return plan;
  // A target of -160 tenths with a track at -21.3 LUFS gives +5.3 dB and -16.0 LUFS after.
  plan.GainDb = GainTo(Tenths(params.LoudnessTarget), params, figures);
  plan.AfterLufs = figures.IntegratedLufs + plan.GainDb;
  const double limit = LimitLevelDb(params);
  // A peak at -2.0 dB with +5.3 dB of gain and a -3.0 dB limit gives 6.3 dB limited.
  plan.LimitedDb = std::max(0.0, figures.PeakDb + plan.GainDb - limit);
  if (plan.LimitedDb > 0) {
    // The limiter's loss is made up by extra gain, which pushes peaks further over, so LimitedDb
    // is worked out again; AfterLufs stays, since the limiter takes that loss back off.
    plan.GainDb += figures.LimiterLossDb;
    plan.LimitedDb = figures.PeakDb + plan.GainDb - limit;
  }
  return plan;
}

std::string LoudnessFilter(const TComprParams& params, const TLoudnessPlan& plan) {
  // A gain under 0.005 dB would print as 0.00dB, so it counts as no change.
  if (params.Loudness != lmTarget || plan.Silent || std::fabs(plan.GainDb) < 0.005) return {};
  std::string chain = Format("volume=%.2fdB", plan.GainDb);
  if (plan.LimitedDb > 0) {
    // Converts dB to linear amplitude (-3.0 dB is about 0.708); the limit passed never drops below
    // 0.0625, about -24.1 dB.
    const double limit = std::pow(10.0, LimitLevelDb(params) / 20);
    chain += Format(",alimiter=limit=%.6f:attack=5:release=50:level=0", std::max(limit, 0.0625));
  }
  return chain;
}

std::vector<TTag> ReplayGainTags(const TComprParams& params, const TJobLoudness& figures,
                                 const std::string& muxer) {
  if (params.Loudness != lmReplayGain || !figures.Measured) return {};
  // ipod gets tags too although its muxer writes none; MP4 files take them after the conversion.
  if (!MuxerWritesReplayGain(muxer) && muxer != "ipod") return {};
  const auto gain = [](double reference, double lufs) {
    // Silence gets 0 dB instead of a huge boost.
    return Silent(lufs) ? 0.0 : reference - lufs;
  };
  // Linear peak capped at 99: a 0 dB peak gives 1.000000.
  const auto peak = [](double db) { return std::min(std::pow(10.0, db / 20), 99.0); };
  std::vector<TTag> tags;
  tags.emplace_back("REPLAYGAIN_TRACK_GAIN",
                    Format("%+.2f dB", gain(kReplayGainReference, figures.IntegratedLufs)));
  tags.emplace_back("REPLAYGAIN_TRACK_PEAK", Format("%.6f", peak(figures.PeakDb)));
  if (params.LoudnessAlbum) {
    tags.emplace_back("REPLAYGAIN_ALBUM_GAIN",
                      Format("%+.2f dB", gain(kReplayGainReference, figures.AlbumLufs)));
    tags.emplace_back("REPLAYGAIN_ALBUM_PEAK", Format("%.6f", peak(figures.AlbumPeakDb)));
  }
  if (muxer != "opus") return tags;
  // Opus players read Q7.8 gains to -23 LUFS.
  const auto q78 = [&](double lufs) {
    // A track at -14.0 LUFS gets -9.0 dB, which becomes -2304; the clamp keeps the result within
    // 16-bit Q7.8.
    return std::to_string(
        std::lround(std::clamp(gain(kOpusGainReference, lufs), -128.0, 127.0) * 256));
  };
  tags.emplace_back("R128_TRACK_GAIN", q78(figures.IntegratedLufs));
  if (params.LoudnessAlbum) tags.emplace_back("R128_ALBUM_GAIN", q78(figures.AlbumLufs));
  return tags;
}

bool MuxerWritesReplayGain(const std::string& muxer) {
  return muxer == "mp3" || muxer == "ogg" || muxer == "opus" || muxer == "flac";
}

std::vector<std::string> ReplayGainItems(const TComprParams& params, const TJobLoudness& figures,
                                         const std::string& muxer) {
  std::vector<std::string> items;
  // Keeps only muxers that take -metadata, dropping the ipod tags ReplayGainTags makes.
  if (!MuxerWritesReplayGain(muxer)) return items;
  for (const auto& [name, value] : ReplayGainTags(params, figures, muxer))
    items.push_back(Item(name.c_str(), value));
  return items;
}

std::string LoudnessComment(const TComprParams& params, const TJobLoudness& figures) {
  if (params.Loudness == lmOff || !figures.Measured) return {};
  if (Silent(figures.IntegratedLufs)) return "Silence (below -70 LUFS): no gain";
  if (params.Loudness == lmTarget && figures.Copied)
    return Format("%.1f LUFS; the audio is copied, so its loudness stays", figures.IntegratedLufs);
  if (params.Loudness == lmReplayGain)
    return Format("%.1f LUFS, ReplayGain %+.2f dB", figures.IntegratedLufs,
                  GainTo(kReplayGainReference, params, figures));
  const TLoudnessPlan plan = PlanLoudness(params, figures);
  std::string text =
      Format("%.1f LUFS → %.1f LUFS, gain %+.1f dB", plan.BeforeLufs, plan.AfterLufs, plan.GainDb);
  if (plan.LimitedDb > 0) text += Format(", limited %.1f dB", plan.LimitedDb);
  return text;
}

TTrackLoudness AlbumLoudness(const std::vector<TTrackLoudness>& tracks) {
  double energy = 0, seconds = 0;
  TTrackLoudness album;
  for (const TTrackLoudness& t : tracks) {
    // Peak and duration count silent tracks too; only the loudness leaves them out.
    album.PeakDb = std::max(album.PeakDb, t.PeakDb);
    album.Seconds += t.Seconds;
    if (Silent(t.Lufs) || t.Seconds <= 0) continue;
    // Averages power, not LUFS: two equally long tracks at -10 and -20 LUFS give about -12.6 LUFS.
    energy += t.Seconds * std::pow(10.0, t.Lufs / 10);
    seconds += t.Seconds;
  }
  // With no audible track, Lufs keeps the silence level.
  if (seconds > 0) album.Lufs = 10 * std::log10(energy / seconds);
  return album;
}

}  // namespace qnb
