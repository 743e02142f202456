// Setting up a run and stopping it.
#include <algorithm>
#include <exception>
#include <set>

#include "common/PathNames.h"
#include "common/StrFormat.h"
#include "engine/ComprEngine.h"
#include "engine/ExistingResults.h"
#include "engine/PathIdentity.h"
#include "engine/ResultFiles.h"
#include "engine/ResultRecord.h"
#include "engine/WritePlan.h"

namespace qnb {

void TComprEngine::ResetRunValues() {
  Progress = {};
  PausedTotal = 0;
  LastEstimateSecond = 0;
  TaskProgressUs.clear();
  JobsInRun.clear();
  MeasureProgressUs.clear();
  measureStop_ = false;
  RunStartTick = Now();
}

bool TComprEngine::RunJobs() {
  std::vector<int> taken;  // jobs handed to the encoder, for FailRun
  int parallel = 1;
  {
    TWriteGuard write(mutex_);
    if (Running) return false;
    if (SetUpRun(taken)) return true;
    StartingTasks = true;
    parallel = std::max(1, RunOptions.ParallelTasks);
  }
  StartTasks(taken, parallel);
  return false;
}

// Outside the lock: the encoder may start a task, and so call the task-start
// handler, before StartTask returns.
void TComprEngine::StartTasks(const std::vector<int>& taken, int parallel) {
  std::string failure;
  try {
    encoder_->StartTask(parallel);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "Unknown error";
  }
  TWriteGuard write(mutex_);
  StartingTasks = false;
  if (!failure.empty() && Running) return FailRun(taken, failure);
  // The run shows as running, or as ended when its tasks ended before StartTask returned.
  MarkChanged(true, !Running);
}

bool TComprEngine::SetUpRun(std::vector<int>& taken) {
  StopRequested = false;
  RunStopped = false;
  Running = true;
  StartRequested = false;
  ResetRunValues();
  RunParams = Settings;
  RunMode = RunTarget < 0 ? TRunMode::All : TRunMode::Single;
  RunState = RunTarget < 0 ? jsQueued : jsCompressing;

  std::vector<int> candidates;
  if (RunTarget < 0) {
    TaskJobMap.assign(Jobs.size(), 0);
    for (int i = 0; i < int(Jobs.size()); ++i) candidates.push_back(i);
    if (!RunTargets.empty()) {
      candidates.clear();
      for (int i : RunTargets)
        if (i >= 0 && i < int(Jobs.size())) candidates.push_back(i);
    }
  } else {
    TaskJobMap.assign(1, 0);
    if (RunTarget < int(Jobs.size())) candidates.push_back(RunTarget);
  }

  std::vector<int> eligible;
  for (int i : candidates)
    if (Jobs[std::size_t(i)].Probed && NeedsCompression(i)) eligible.push_back(i);
  if (RunOptions.SkipExisting) eligible = SkipCurrentResults(eligible);
  if (RunOptions.ExistingResults == TRunOptions::erSkip) eligible = LeaveExistingResults(eligible);
  if (RefuseConflictingRun(eligible)) return true;
  // Result paths of the run, which a numbered result must not take.
  std::set<std::string> claimed;
  for (int i : eligible) claimed.insert(ResultPath(i));
  try {
    for (int i : eligible) SetUpJob(i, taken, claimed);
  } catch (const std::exception& error) {
    FailRun(taken, error.what());
    return true;
  } catch (...) {
    FailRun(taken, "Unknown error");
    return true;
  }
  if (Progress.FilesInRun == 1) {  // a single task makes a single-job run
    RunMode = TRunMode::Single;
    RunState = jsCompressing;
  }
  if (Progress.FilesInRun == 0) {
    EndRunWithoutTasks(!eligible.empty());
    return true;
  }
  return false;
}

// Whether the result path holds a current result of the run's settings: by
// its record and times, and it must be audio (a damaged or foreign file in
// its place is converted over). The record is the file's attribute, or the
// tag where its file system keeps no attributes.
bool TComprEngine::HoldsCurrentResult(const TFileItem& job, const std::string& result) {
  const std::string fingerprint = RecipeFingerprint(RunParams);
  std::string recorded = ReadRecipeAttribute(result);
  if (!ResultIsCurrent(result, job.SourceFile, fingerprint, recorded) && !recorded.empty())
    return false;
  if (FileSizeOf(result) <= 0) return false;
  TProbePort& probe = encoder_->Probe();
  bool audio = false;
  try {
    if (probe.LoadFile(result)) {
      audio = probe.FirstAudioStream().Channels > 0;
      if (audio && recorded.empty())
        recorded = RecipeTagIn(probe.TagEntries(probe.Streams().Audio));
      probe.CloseFile();
    }
  } catch (...) {
    audio = false;  // a file the probe cannot describe is no result
  }
  return audio && ResultIsCurrent(result, job.SourceFile, fingerprint, recorded);
}

// Jobs whose result path already holds a current result end "Done" as they
// are; the others, which will be written, are returned.
std::vector<int> TComprEngine::SkipCurrentResults(const std::vector<int>& eligible) {
  std::vector<int> written;
  for (int i : eligible) {
    TFileItem& job = Jobs[std::size_t(i)];
    const std::string result = ResultPath(i);
    if (!HoldsCurrentResult(job, result)) {
      written.push_back(i);
      continue;
    }
    job.ResultFile = result;
    job.UsedParams = RunParams;
    job.ResultSize = FileSizeOf(result);
    job.Comment = "Result exists";
    job.State = jsDone;
    job.SourceKept = job.ResultNumbered = false;
    job.ResultExisted = true;
    Progress.FilesSkipped += 1;
    MarkChanged(true);
  }
  return written;
}

// Whether a file other than the job's own source stands at its result path.
bool TComprEngine::ResultPathTaken(int index, const std::string& result) const {
  return PathTaken(result) && !SameFile(result, Jobs[std::size_t(index)].SourceFile);
}

// Jobs whose result path is taken stay as they are; the others are returned.
std::vector<int> TComprEngine::LeaveExistingResults(const std::vector<int>& eligible) {
  std::vector<int> written;
  for (int i : eligible) {
    if (!ResultPathTaken(i, ResultPath(i))) {
      written.push_back(i);
      continue;
    }
    Jobs[std::size_t(i)].Comment = "Skipped: a file of the result's name exists";
    Progress.FilesSkipped += 1;
    MarkChanged(true);
  }
  return written;
}

// The job's result path, numbered when a file stands there and is to be
// kept; the path is claimed for the run.
std::string TComprEngine::KeptBesideResultPath(int index, std::set<std::string>& claimed) const {
  const std::string result = ResultPath(index);
  if (RunOptions.ExistingResults != TRunOptions::erKeepBoth || !ResultPathTaken(index, result))
    return result;
  std::string numbered = FreeNumberedPath(result, claimed);
  claimed.insert(numbered);
  return numbered;
}

// Nothing to convert: every job was skipped or refused. A run that only
// skipped jobs ended well.
void TComprEngine::EndRunWithoutTasks(bool anyRefused) {
  Running = false;
  if (Progress.FilesSkipped > 0 && !anyRefused)
    RunState = RunMode == TRunMode::All ? jsAllDone : jsDone;
  else
    RunState = jsError;
  MarkRunEnded();
}

// A run whose results would be written where they must not (over another
// job's source, over their own without leave, two into one file, or into
// another folder) is refused as a whole before anything is written; the
// jobs it would have written say why.
bool TComprEngine::RefuseConflictingRun(const std::vector<int>& eligible) {
  TWriteConflict conflict{NamingTextError(NamingOptions), eligible};
  if (conflict.Reason.empty()) {
    std::vector<TPlannedWrite> writes;
    for (int i : eligible) writes.push_back({i, Jobs[std::size_t(i)].SourceFile, ResultPath(i)});
    std::vector<std::string> sources;
    for (const TFileItem& job : Jobs) sources.push_back(job.SourceFile);
    conflict = CheckWritePlan(writes, sources, RunOptions.ReplaceSource);
  }
  if (conflict.Reason.empty()) return false;
  for (int i : conflict.Jobs) {
    if (std::find(eligible.begin(), eligible.end(), i) == eligible.end()) continue;
    TFileItem& job = Jobs[std::size_t(i)];
    job.ResultFile.clear();
    job.Comment = conflict.Reason;
    job.State = jsError;
  }
  Running = false;
  RunState = jsError;
  MarkRunEnded();
  return true;
}

// Why the job cannot give a result with the run's settings; empty when it can.
std::string TComprEngine::JobCannotRun(const TFileItem& job) const {
  if (RunParams.TrimB > 0 && job.DurationMs > 0 && RunParams.TrimB >= job.DurationMs)
    return Format("The cut begins at %.3f s, after the end of the source (%.3f s)",
                  RunParams.TrimB / 1000.0, job.DurationMs / 1000.0);
  const std::string name = path::FileNamePart(job.ResultFile);
  const std::size_t limit = MaxNameBytes(path::FolderPart(job.ResultFile));
  if (name.size() > limit)
    return Format("The result name is longer than the file system allows (%zu bytes): ", limit) +
           name;
  return {};
}

void TComprEngine::SetUpJob(int index, std::vector<int>& taken, std::set<std::string>& claimed) {
  TFileItem& job = Jobs[std::size_t(index)];
  job.ResultFile = KeptBesideResultPath(index, claimed);
  job.ResultNumbered = job.ResultFile != ResultPath(index);
  job.UsedParams = RunParams;
  job.ResultSize = 0;
  job.Comment.clear();
  job.SourceKept = job.ResultExisted = false;
  job.Loudness = {};
  if (const std::string reason = JobCannotRun(job); !reason.empty()) {
    RefuseJob(job, reason);
    return;
  }
  // The hidden file beside the result is reserved when the task starts
  // (OnEncoderTaskStart), and a missing mirrored sub-folder under the
  // destination (or one a name from tags makes) is made then; a folder
  // neither can be made in fails the job now.
  const bool mirrored =
      NamingOptions.NameFromTags || (!job.SubFolder.empty() && !NamingOptions.DestFolder.empty());
  const std::string folder = path::FolderPart(job.ResultFile);
  if (const std::string reason =
          mirrored ? FutureFolderError(folder) : ResultFolderError(job.ResultFile);
      !reason.empty()) {
    RefuseJob(job, reason);
    return;
  }
  taken.push_back(index);

  // Only the file names wait with the task: its options are made as it starts.
  TInputOptions input;
  input.FileName = job.SourceFile;
  TOutputOptions output;
  output.FileName = job.ResultFile;
  const int task = encoder_->AddTask(input.FileName, input);
  if (task < 0) {
    taken.pop_back();
    RefuseJob(job, encoder_->LastError());
    return;
  }
  if (encoder_->SetOutput(task, output.FileName, output) < 0) {
    const std::string reason = encoder_->LastError();
    encoder_->RemoveTask(task);
    taken.pop_back();
    RefuseJob(job, reason);
    return;
  }
  if (task >= int(TaskJobMap.size())) TaskJobMap.resize(std::size_t(task) + 1, 0);
  TaskJobMap[std::size_t(task)] = index;
  job.State = RunState;
  JobsInRun.push_back(index);
  Progress.RunSeconds += JobRunSeconds(job);
  Progress.FilesInRun += 1;
  Progress.CurrentFileNumber = 1;
}

// A refused job keeps no result path, so that it counts as needing
// compression again like a job whose conversion failed.
void TComprEngine::RefuseJob(TFileItem& job, const std::string& reason) {
  DiscardFile(job.TempFile);
  job.TempFile.clear();
  job.ResultFile.clear();
  job.Comment = reason;
  job.State = jsError;
}

// The encoder raised instead of returning a failure: nothing of this run
// converts. Every job it took fails with the error's text.
void TComprEngine::FailRun(const std::vector<int>& taken, const std::string& reason) {
  for (int i : taken) {
    TFileItem& job = Jobs[std::size_t(i)];
    RefuseJob(job, reason);
    job.ResultSize = 0;
  }
  try {
    encoder_->ClearTasks();
  } catch (...) {
    // Still working: its tasks end with the final event as usual.
  }
  Running = false;
  RunState = jsError;
  MarkRunEnded();
}

// The loudness figures go to the log and the job's comment, and a result
// check measures a normalised result. A copied stream takes no gain.
void TComprEngine::NoteLoudness(TFileItem& job, TOutputOptions& output) {
  TLoudnessPlan plan = PlanLoudness(job.UsedParams, job.Loudness);
  if (plan.GainDb != 0 && output.Options.find(" -af ") == std::string::npos) {
    job.Loudness.Copied = true;
    plan = PlanLoudness(job.UsedParams, job.Loudness);
  }
  if (plan.GainDb != 0) {
    output.CheckLoudness = plan.AfterLufs;
    output.LoudnessLimited = plan.LimitedDb > 0;
  }
  const std::string loudness = LoudnessComment(job.UsedParams, job.Loudness);
  if (loudness.empty()) return;
  encoder_->LogInfo(job.SourceFile + ": " + loudness);
  job.RecipeRemark = job.RecipeRemark.empty() ? loudness : job.RecipeRemark + ". " + loudness;
}

// The task's conversion, from the settings its job was set up with.
void TComprEngine::DescribeTask(TFileItem& job, TInputOptions& input, TOutputOptions& output) {
  TConversionRecipe recipe = BuildRecipe(job.UsedParams, job, job.ResultFile, CodecMap, *encoder_);
  recipe.Output.CheckByDecoding = RunOptions.CheckResults;
  job.RecipeRemark = recipe.Remark;
  NoteLoudness(job, recipe.Output);
  // Without extended attributes the result carries what made it as a tag.
  if (!FolderKeepsAttributes(path::FolderPart(job.ResultFile)))
    recipe.Output.Options += std::string(" -metadata ") + RecipeTagKey + "=\"" +
                             RecipeFingerprint(job.UsedParams) + "\"";
  input = std::move(recipe.Input);
  output = std::move(recipe.Output);
}

std::string TComprEngine::OnEncoderTaskStart(int taskIndex, TInputOptions& input,
                                             TOutputOptions& output) {
  if (std::string reason = MeasureForTask(taskIndex); !reason.empty()) return reason;
  TWriteGuard write(mutex_);
  const int j = JobOfTask(taskIndex);
  if (j < 0) return "The task has no job";
  TFileItem& job = Jobs[std::size_t(j)];
  // A mirrored sub-folder is made as its first job starts, so that a run
  // stopped early leaves no empty folders for the jobs it never reached.
  if (std::string reason = MakeFolders(path::FolderPart(job.ResultFile)); !reason.empty())
    return reason;
  // The result path, which may be the source itself, is replaced only when
  // the task succeeds.
  TTempResult temp = CreateTempResult(job.ResultFile);
  if (temp.Path.empty()) return temp.Error;
  job.TempFile = temp.Path;
  DescribeTask(job, input, output);
  output.FileName = temp.Path;
  return {};
}

void TComprEngine::HandleStop() {
  bool working = false;
  {
    TWriteGuard write(mutex_);
    // Acts on each request once; a run set up meanwhile has cleared it.
    if (!StopRequested) return;
    StopRequested = false;
    if (Running) RunStopped = true;
    measureStop_ = true;
    Paused = false;
    MarkChanged();
    working = encoder_->Working();
  }
  // Outside the lock: the tasks' termination events need it.
  if (working) encoder_->Stop(true);
}

}  // namespace qnb
