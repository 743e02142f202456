// The loudness measurement of a run that normalises or tags loudness: made
// on the task's thread as the task starts, outside the engine's lock,
// counted in the progress and ended by a stop.
#include <algorithm>
#include <cmath>

#include "common/PathNames.h"
#include "common/StrFormat.h"
#include "engine/ComprEngine.h"
#include "engine/LoudnessPlan.h"

namespace qnb {

namespace {

TLoudnessRequest RequestFor(const TComprParams& p, const TFileItem& job) {
  TLoudnessRequest request;
  request.StartUs = std::int64_t(std::max(p.TrimB, 0)) * 1000;
  if (p.TrimE > 0 && p.TrimE > p.TrimB) request.DurationUs = std::int64_t(p.TrimE - p.TrimB) * 1000;
  request.Channels = p.AudioChannels == chMono ? 1 : p.AudioChannels == chStereo ? 2 : 0;
  request.Stream = job.AudioStream;
  request.TruePeak = p.Loudness == lmReplayGain;
  return request;
}

// The audio a job's conversion takes, in microseconds (0 when unknown).
std::int64_t MeasuredSpanUs(const TComprParams& p, const TFileItem& job) {
  const std::int64_t end = p.TrimE > 0 ? std::min(p.TrimE, job.DurationMs) : job.DurationMs;
  return std::max<std::int64_t>(end - std::max(p.TrimB, 0), 0) * 1000;
}

}  // namespace

bool TComprEngine::MeasuresLoudness() const { return RunParams.Loudness != lmOff; }

// The job, and in album mode the other jobs of the run in its folder.
std::vector<int> TComprEngine::LoudnessGroup(int index) const {
  if (!RunParams.LoudnessAlbum) return {index};
  if (RunOptions.AlbumIsTheRun) return JobsInRun;
  const std::string folder = path::FolderPart(Jobs[std::size_t(index)].SourceFile);
  std::vector<int> group;
  for (const int i : JobsInRun)
    if (path::FolderPart(Jobs[std::size_t(i)].SourceFile) == folder) group.push_back(i);
  return group;
}

void TComprEngine::NoteMeasureProgress(int index, std::int64_t measuredUs, bool ownJob) {
  TWriteGuard write(mutex_);
  if (index >= int(MeasureProgressUs.size())) MeasureProgressUs.resize(std::size_t(index) + 1, 0);
  MeasureProgressUs[std::size_t(index)] = measuredUs;
  const TFileItem& job = Jobs[std::size_t(index)];
  const std::int64_t span = MeasuredSpanUs(job.UsedParams, job);
  const double fraction = span > 0 ? std::min(1.0, double(measuredUs) / double(span)) : 0;
  Progress.FilePercent = int(std::lround(fraction * 100 * kMeasureShare / (1 + kMeasureShare)));
  std::int64_t conversionUs = 0;
  for (const std::int64_t us : TaskProgressUs) conversionUs += us;
  UpdateOverallPercent(conversionUs);
  if (ownJob) MarkCompressing(index);
  UpdateEstimates();
  MarkChanged();
}

// Measures one job outside the lock; empty, or why the job cannot run.
std::string TComprEngine::MeasureJob(int index, bool ownJob) {
  TPathFileName source;
  TLoudnessRequest request;
  {
    TWriteGuard write(mutex_);
    const TFileItem& job = Jobs[std::size_t(index)];
    if (job.Loudness.Measured) return {};
    source = job.SourceFile;
    request = RequestFor(job.UsedParams, job);
  }
  const TLoudnessFigures figures = encoder_->MeasureLoudness(
      source, request, &measureStop_,
      [this, index, ownJob](std::int64_t us) { NoteMeasureProgress(index, us, ownJob); });
  if (!figures.Error.empty())
    return figures.Error == "stopped" ? LoudnessStopped : "Loudness measurement: " + figures.Error;
  encoder_->LogInfo(Format("Loudness of %s: %.1f LUFS, %s peak %.1f dB", source.c_str(),
                           figures.IntegratedLufs, request.TruePeak ? "true" : "sample",
                           figures.PeakDb));
  TWriteGuard write(mutex_);
  TJobLoudness& loudness = Jobs[std::size_t(index)].Loudness;
  loudness.Measured = true;
  loudness.IntegratedLufs = loudness.AlbumLufs = figures.IntegratedLufs;
  loudness.PeakDb = loudness.AlbumPeakDb = figures.PeakDb;
  loudness.Seconds = double(figures.MeasuredUs) / 1e6;
  return {};
}

// Where the limiter acts it takes some loudness off: the gain and the limiter
// are measured together and the gain makes the loss up (twice at most, as
// more gain means more limiting).
std::string TComprEngine::MakeUpForLimiter(int index) {
  for (int pass = 0; pass < 2; ++pass) {
    TPathFileName source;
    TLoudnessRequest request;
    double expected = 0;
    {
      TWriteGuard write(mutex_);
      const TFileItem& job = Jobs[std::size_t(index)];
      const TLoudnessPlan plan = PlanLoudness(job.UsedParams, job.Loudness);
      if (plan.LimitedDb <= 0) return {};
      source = job.SourceFile;
      request = RequestFor(job.UsedParams, job);
      request.Filters = LoudnessFilter(job.UsedParams, plan);
      expected = job.Loudness.IntegratedLufs + plan.GainDb - job.Loudness.LimiterLossDb;
    }
    const TLoudnessFigures figures = encoder_->MeasureLoudness(source, request, &measureStop_, {});
    if (!figures.Error.empty())
      return figures.Error == "stopped" ? LoudnessStopped
                                        : "Loudness measurement: " + figures.Error;
    TWriteGuard write(mutex_);
    TJobLoudness& loudness = Jobs[std::size_t(index)].Loudness;
    const double missing = expected - figures.IntegratedLufs;
    loudness.LimiterLossDb += missing;
    if (std::fabs(missing) < 0.2) return {};
  }
  return {};
}

// Gives each job of the group the group's joint figures.
void TComprEngine::ShareAlbumLoudness(const std::vector<int>& group) {
  std::vector<TTrackLoudness> tracks;
  for (const int i : group) {
    const TJobLoudness& l = Jobs[std::size_t(i)].Loudness;
    if (!l.Measured) continue;
    tracks.push_back({l.IntegratedLufs, l.PeakDb, l.Seconds});
  }
  const TTrackLoudness album = AlbumLoudness(tracks);
  for (const int i : group) {
    Jobs[std::size_t(i)].Loudness.AlbumLufs = album.Lufs;
    Jobs[std::size_t(i)].Loudness.AlbumPeakDb = album.PeakDb;
  }
}

std::string TComprEngine::MeasureForTask(int taskIndex) {
  std::vector<int> group;
  {
    TWriteGuard write(mutex_);
    const int j = JobOfTask(taskIndex);
    if (j < 0 || !MeasuresLoudness()) return {};
    group = LoudnessGroup(j);
    // The task's own job first: its failure is the task's.
    std::stable_partition(group.begin(), group.end(), [j](int i) { return i == j; });
  }
  for (const int i : group) {
    // Another track that cannot be measured stays out of the album's figures.
    std::string reason = MeasureJob(i, i == group.front());
    if (!reason.empty() && (i == group.front() || reason == LoudnessStopped)) return reason;
  }
  {
    TWriteGuard write(mutex_);
    if (RunParams.LoudnessAlbum) ShareAlbumLoudness(group);
  }
  return MakeUpForLimiter(group.front());
}

}  // namespace qnb
