// Progress and termination of the encoder's tasks, and the size forecast.
#include <algorithm>
#include <cmath>

#include "common/AsciiText.h"
#include "common/StrFormat.h"
#include "engine/ComprEngine.h"
#include "engine/ConversionRecipe.h"
#include "engine/LoudnessPlan.h"
#include "engine/Mp4Tags.h"
#include "engine/OutputFormats.h"
#include "engine/PathIdentity.h"
#include "engine/ResultFiles.h"
#include "engine/ResultRecord.h"

namespace qnb {

namespace {

// Rounds to the nearest integer, halves to even.
std::int64_t RoundEven(double value) { return std::int64_t(std::nearbyint(value)); }

// Remarks on a finished job, as one comment.
std::string JoinRemarks(const std::string& a, const std::string& b) {
  return a.empty() || b.empty() ? a + b : a + ". " + b;
}

// Says so when the result holds less than half of the audio that the
// probed duration and the cut promised; empty otherwise or when unknown.
std::string ShortResultText(const TFileItem& job, std::int64_t resultUs) {
  if (resultUs < 0 || job.DurationMs <= 0) return {};
  const TComprParams& p = job.UsedParams;
  const std::int64_t end = p.TrimE > 0 ? std::min(p.TrimE, job.DurationMs) : job.DurationMs;
  const std::int64_t expectedMs = end - std::max(p.TrimB, 0);
  if (expectedMs <= 0 || resultUs / 1000 * 2 >= expectedMs) return {};
  return Format("The result holds only %.2f s of the %.2f s expected", double(resultUs) / 1e6,
                double(expectedMs) / 1e3);
}

const char* const InvalidCombination =
    "Invalid combination of video format, codecs, and/or video editing options";

// The comment of a failed job: a filter that failed most likely met options
// that do not go together, which says more than the library's own words.
std::string FailureComment(const TTerminateInfo& info) {
  return info.Failure == TFailureKind::FilterFailed ? InvalidCombination : info.ErrorMessage;
}

}  // namespace

int TComprEngine::JobOfTask(int taskIndex) const {
  const int job = taskIndex >= 0 && taskIndex < int(TaskJobMap.size())
                      ? TaskJobMap[std::size_t(taskIndex)]
                      : -1;
  return job >= 0 && job < int(Jobs.size()) ? job : -1;
}

// Microseconds written by all running tasks, this report's included. With
// one task at a time that is the report's own position.
std::int64_t TComprEngine::NoteTaskProgress(const TProgressInfo& info) {
  if (info.TaskIndex < 0) return info.CurrentDuration;
  if (info.TaskIndex >= int(TaskProgressUs.size()))
    TaskProgressUs.resize(std::size_t(info.TaskIndex) + 1, 0);
  TaskProgressUs[std::size_t(info.TaskIndex)] = std::max<std::int64_t>(info.CurrentDuration, 0);
  std::int64_t sum = 0;
  for (const std::int64_t us : TaskProgressUs) sum += us;
  return sum;
}

void TComprEngine::OnEncoderProgress(const TProgressInfo& info) {
  TWriteGuard write(mutex_);
  MarkChanged();
  const int j = JobOfTask(info.TaskIndex);
  if (j < 0) return;

  // Unknown totals give 0 % rather than a division fault.
  Progress.FilePercent = 0;
  if (info.TotalDuration > 0) {
    double fraction = double(info.CurrentDuration) / double(info.TotalDuration);
    // The measurement before the conversion was the first part of the job.
    if (Jobs[std::size_t(j)].Loudness.Measured)
      fraction = (kMeasureShare + fraction) / (1 + kMeasureShare);
    const std::int64_t percent = RoundEven(fraction * 100);
    Progress.FilePercent = percent < 0 || percent > 100 ? 0 : int(percent);
  }
  UpdateOverallPercent(NoteTaskProgress(info));
  MarkCompressing(j);
  TFileItem& job = Jobs[std::size_t(j)];
  job.ResultSize = info.CurrentDuration > 0 && Progress.FilePercent > 6
                       ? RoundEven(double(info.TotalDuration) / double(info.CurrentDuration) *
                                   double(info.CurrentSize))
                       : 0;
  UpdateEstimates();
}

void TComprEngine::MarkCompressing(int j) {
  TFileItem& job = Jobs[std::size_t(j)];
  if (job.State == jsCompressing) return;
  Select(j);
  job.State = jsCompressing;
  MarkChanged(true);
}

void TComprEngine::UpdateEstimates() {
  const std::int64_t elapsed = Now() - RunStartTick - PausedTotal;
  Progress.ElapsedSec = int((elapsed < 0 ? -elapsed : elapsed) / 1000);
  if (Progress.OverallPercent > 0 && Progress.ElapsedSec > LastEstimateSecond) {
    LastEstimateSecond = Progress.ElapsedSec;
    Progress.EstimatedSec =
        int(RoundEven(double(Progress.ElapsedSec) * 100 / Progress.OverallPercent));
    Progress.RemainingSec = std::max(0, Progress.EstimatedSec - Progress.ElapsedSec);
  }
}

// From the run's seconds: those of ended jobs, the running tasks' positions
// and the measurements made.
void TComprEngine::UpdateOverallPercent(std::int64_t conversionUs) {
  if (RunMode == TRunMode::Single) {
    Progress.OverallPercent = Progress.FilePercent;
    return;
  }
  std::int64_t measuredUs = 0;
  for (const std::int64_t us : MeasureProgressUs) measuredUs += us;
  const std::int64_t done =
      RoundEven((double(conversionUs) + double(measuredUs) * kMeasureShare) * 0.000001) +
      Progress.DoneSeconds;
  Progress.OverallPercent =
      Progress.RunSeconds > 0 ? int(RoundEven(double(done) / Progress.RunSeconds * 100)) : 0;
}

int TComprEngine::JobRunSeconds(const TFileItem& job) const {
  if (job.UsedParams.Loudness == lmOff) return job.DurationSec;
  return job.DurationSec + int(std::lround(job.DurationSec * kMeasureShare));
}

void TComprEngine::OnEncoderTerminate(const TTerminateInfo& info) {
  TWriteGuard write(mutex_);
  if (info.TaskIndex < 0) {
    FinishRun();
  } else if (const int j = JobOfTask(info.TaskIndex); j >= 0) {
    TFileItem& job = Jobs[std::size_t(j)];
    Progress.DoneSeconds += JobRunSeconds(job);
    if (j < int(MeasureProgressUs.size())) MeasureProgressUs[std::size_t(j)] = 0;
    if (info.TaskIndex < int(TaskProgressUs.size()))
      TaskProgressUs[std::size_t(info.TaskIndex)] = 0;
    FinishJob(job, info);
    if (RunMode == TRunMode::Single) RunState = job.State;
  }
  MarkChanged(true, info.TaskIndex < 0);
}

void TComprEngine::FinishRun() {
  try {
    encoder_->ClearTasks();
  } catch (...) {
    // Not all tasks have ended; the next run's set-up meets the same encoder state.
  }
  Running = false;
  if (RunMode == TRunMode::All) RunState = StopRequested || RunStopped ? jsAllStopped : jsAllDone;
  for (auto& job : Jobs) {
    if (job.State == jsQueued) job.State = jsOpen;
    // A task that never reported leaves its hidden file behind otherwise.
    DiscardFile(job.TempFile);
    job.TempFile.clear();
  }
}

void TComprEngine::FinishJob(TFileItem& job, const TTerminateInfo& info) {
  std::string failure;
  const std::string notice = JoinRemarks(job.RecipeRemark, info.Notice);
  job.RecipeRemark.clear();
  if (info.Succeeded && !info.ErrorRaised) {
    const std::string shortness = ShortResultText(job, info.ResultDuration);
    // A result that lost most of the sound is no replacement for its source.
    if (!shortness.empty() && SameFile(job.ResultFile, job.SourceFile)) {
      failure = shortness + "; the source was kept";
    } else if (RunOptions.KeepOnlySmaller && DiscardIfNotSmaller(job)) {
      job.Comment = JoinRemarks(notice, job.Comment);
      return;
    } else if (failure = TagMp4ReplayGain(job); failure.empty()) {
      // What made it goes with it, so that a resumed run leaves it alone.
      (void)WriteRecipeAttribute(job.TempFile, RecipeFingerprint(job.UsedParams));
      failure = CommitTempResult(job.TempFile, job.ResultFile);
      job.TempFile.clear();
    }
    if (failure.empty()) {
      Progress.CurrentFileNumber += 1;
      job.ResultSize = FileSizeOf(job.ResultFile);
      SelectedResultSize = job.ResultSize;
      job.State = jsDone;
      job.Comment = JoinRemarks(notice, shortness);
      Progress.FilesSucceeded += 1;
      CountRunBytes(job);
      return;
    }
  }
  // Stopped, never started or failed: only the hidden file goes; whatever
  // stood at the result path before stays as it was.
  SelectedResultSize = 0;
  job.ResultSize = 0;
  job.State = jsOpen;
  DiscardFile(job.TempFile);
  job.TempFile.clear();
  job.ResultFile.clear();
  if (info.ErrorRaised && RunStopped && info.ErrorMessage == LoudnessStopped) {
    job.Comment.clear();
  } else if (info.ErrorRaised) {
    job.State = jsError;
    job.Comment = FailureComment(info);
  } else if (!failure.empty()) {
    job.State = jsError;
    job.Comment = failure;
  }
}

// ReplayGain tags of an MP4 result, which its muxer does not write; empty,
// or why the result could not be tagged.
std::string TComprEngine::TagMp4ReplayGain(const TFileItem& job) const {
  const TOutputFormat* format = FindOutputFormat(job.UsedParams.FileFormat);
  if (!format || std::string(format->Muxer) != "ipod") return {};
  std::vector<TTag> tags = ReplayGainTags(job.UsedParams, job.Loudness, format->Muxer);
  if (tags.empty()) return {};
  // Named as players of MP4 files write them.
  for (TTag& tag : tags) tag.first = AsciiLower(tag.first);
  const std::string error = AddItunesFreeformTags(job.TempFile, tags);
  return error.empty() ? error : "ReplayGain tags could not be written: " + error;
}

// A result that is not smaller than its source goes, and the source stays
// the better file: the job is done without a result. False when it is smaller.
bool TComprEngine::DiscardIfNotSmaller(TFileItem& job) {
  const std::int64_t source = FileSizeOf(job.SourceFile);
  const std::int64_t sourceSize = source > 0 ? source : job.SourceSize;
  if (FileSizeOf(job.TempFile) < sourceSize) return false;
  DiscardFile(job.TempFile);
  job.TempFile.clear();
  job.ResultFile.clear();
  job.ResultSize = 0;
  SelectedResultSize = 0;
  job.State = jsDone;
  job.Comment = "Not smaller than the source; no result kept";
  job.SourceKept = true;
  Progress.CurrentFileNumber += 1;
  Progress.FilesSucceeded += 1;
  Progress.FilesKeptSource += 1;
  CountRunBytes(job);
  return true;
}

// The run's savings: a kept source counts as its own result.
void TComprEngine::CountRunBytes(const TFileItem& job) {
  const std::int64_t source = job.SourceSize;
  Progress.RunSourceBytes += source;
  Progress.RunResultBytes += job.SourceKept ? source : job.ResultSize;
}

namespace {

// Bytes per second of a lossless result: its share of the PCM size at the
// rate, channels and depth it is written with.
std::int64_t LosslessBytesPerSecond(const TOutputFormat& row, const TComprParams& p,
                                    const TFileItem& job) {
  const std::int64_t rate = p.AudioSampling > 0 ? p.AudioSampling : job.SampleRate;
  const std::int64_t channels = p.AudioChannels == chMono     ? 1
                                : p.AudioChannels == chStereo ? 2
                                                              : job.Channels;
  const std::int64_t bytesPerSample = job.BitsPerSample > 16 ? 3 : 2;
  return std::max<std::int64_t>(rate * channels * bytesPerSample, 0) * row.EstimatePcmPercent / 100;
}

}  // namespace

std::int64_t TComprEngine::EstimateResultSize(int index) const {
  TReadGuard read(mutex_);
  return Estimate(index);
}

std::int64_t TComprEngine::Estimate(int index) const {
  if (index < 0 || index >= int(Jobs.size())) return 0;
  const TFileItem& job = Jobs[std::size_t(index)];
  const TComprParams& p =
      job.State == jsCompressing || job.State == jsQueued ? job.UsedParams : Settings;
  std::int64_t d = std::int64_t(p.TrimE < job.DurationMs ? p.TrimE : job.DurationMs) - p.TrimB;
  if (d <= 0) d = job.DurationMs;
  const TOutputFormat* row = FindOutputFormat(p.FileFormat);
  if (row && row->EstimatePcmPercent > 0) return LosslessBytesPerSecond(*row, p, job) * d / 1000;
  // Exactly the bit rate the job's encoder will be asked for; a copy keeps
  // the source's.
  std::int64_t bitRate =
      encoder_ ? RecipeBitRate(p, job, CodecMap, *encoder_) : RecipeBitRate(p, job, CodecMap);
  if (bitRate <= 0) bitRate = std::int64_t(job.AudioKbps) * 1000;
  if (row) bitRate += std::int64_t(row->EstimateOverheadKbps) * 1000;
  return bitRate / 8 * d / 1000;
}

}  // namespace qnb
