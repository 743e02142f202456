#include "engine/ComprEngine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "common/AsciiText.h"
#include "common/PathNames.h"
#include "common/ThreadName.h"
#include "engine/ExistingResults.h"
#include "engine/JobResultPaths.h"
#include "engine/ResultFiles.h"
#include "engine/SourceFolders.h"
#include "engine/SourceTypes.h"

namespace qnb {

namespace {

constexpr int ProgressIntervalMs = 100;

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TComprEngine::TComprEngine(const std::string& programFolder, std::unique_ptr<TEncoderPort> encoder,
                           TClock clock)
    : encoder_(std::move(encoder)), clock_(clock ? std::move(clock) : SteadyMilliseconds) {
  CodecMap.Clear();
  encoder_->LoadLibraries(path::AddTrailingSeparator(programFolder) + "ZVKLib");
  encoder_->SetOnProgress([this](const TProgressInfo& info) { OnEncoderProgress(info); });
  encoder_->SetOnTerminate([this](const TTerminateInfo& info) { OnEncoderTerminate(info); });
  encoder_->SetOnTaskStart([this](int task, TInputOptions& input, TOutputOptions& output) {
    return OnEncoderTaskStart(task, input, output);
  });
  encoder_->SetProgressInterval(ProgressIntervalMs);
  thread_ = std::thread(&TComprEngine::Execute, this);
}

TComprEngine::~TComprEngine() {
  measureStop_ = true;
  Terminate();
  WaitFor();
  try {
    encoder_->Stop(true);
  } catch (...) {
    // Nothing can be reported from here; the encoder is freed below anyway.
  }
  encoder_->SetOnProgress({});
  encoder_->SetOnTerminate({});
  encoder_->SetOnTaskStart({});
  encoder_.reset();
  // Terminations still queued for the detached handlers would have removed these.
  for (auto& job : Jobs) DiscardFile(job.TempFile);
}

void TComprEngine::Terminate() {
  {
    std::lock_guard guard(wakeMutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TComprEngine::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TComprEngine::Execute() {
  NameThisThread("qnb-engine");
  for (;;) {
    {
      std::unique_lock guard(wakeMutex_);
      wake_.wait(guard, [this] { return terminated_.load() || wakeRequested_; });
      if (terminated_) return;
      wakeRequested_ = false;
    }
    ApplyPendingNice();
    bool start = false;
    bool stop = false;
    {
      TWriteGuard write(mutex_);
      start = !Running && StartRequested && !Jobs.empty();
      stop = StopRequested;
      // The list was emptied after the request: nothing is left to start.
      if (StartRequested && Jobs.empty()) {
        StartRequested = false;
        MarkRunEnded();
      }
    }
    // RunJobs handles the encoder's errors of a run's set-up itself; anything
    // else that raises ends the run with the reason, and the loop goes on.
    try {
      if (start) RunJobs();
      if (stop) HandleStop();
    } catch (const std::exception& error) {
      EndRunOnError(error.what());
    } catch (...) {
      EndRunOnError("unknown error");
    }
  }
}

bool TComprEngine::EndRunOnError(const std::string& reason) {
  const std::string text = "Compression engine error: " + reason;
  try {
    encoder_->LogError(text);
  } catch (...) {
    // The jobs' comments below still tell it.
  }
  TWriteGuard write(mutex_);
  if (!Running) return false;
  StartingTasks = false;
  std::vector<int> open;
  for (int i = 0; i < int(Jobs.size()); ++i)
    if (Jobs[std::size_t(i)].State == jsQueued || Jobs[std::size_t(i)].State == jsCompressing)
      open.push_back(i);
  FailRun(open, text);
  return true;
}

void TComprEngine::SetThreadNice(int nice) {
  pendingNice_ = std::clamp(nice, -20, 19);
  Wake();
}

void TComprEngine::ApplyPendingNice() {
  const int nice = pendingNice_.exchange(kNoNice);
  // Linux keeps nice values per thread: this changes the engine thread only.
  if (nice != kNoNice) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void TComprEngine::AddFile(const std::string& path, const std::string& subFolder) {
  AddProbedFiles({path}, {subFolder}, std::nullopt);
}

void TComprEngine::ReserveJobs(std::size_t more) {
  TWriteGuard write(mutex_);
  Jobs.reserve(Jobs.size() + more);
}

TEngineSnapshot TComprEngine::TakeFinalSnapshot() {
  TWriteGuard write(mutex_);
  if (Running || StartRequested || StartingTasks) return SnapshotOf(true);
  TEngineSnapshot view = SnapshotOf(false);
  view.Jobs = std::move(Jobs);
  Jobs.clear();
  ++listGeneration_;
  SelectedIndex = -1;
  return view;
}

void TComprEngine::AddFiles(const std::vector<std::string>& paths,
                            const std::vector<std::string>& subFolders) {
  AddProbedFiles(paths, subFolders, std::nullopt);
}

void TComprEngine::AddFilesAndSelect(const std::vector<std::string>& paths,
                                     const std::vector<std::string>& subFolders, int select) {
  AddProbedFiles(paths, subFolders, select);
}

void TComprEngine::AddProbedFiles(const std::vector<std::string>& paths,
                                  const std::vector<std::string>& subFolders,
                                  std::optional<int> select) {
  std::vector<TFileItem> fresh;
  {
    TReadGuard read(mutex_);
    std::set<std::string> listed;
    for (const TFileItem& job : Jobs) listed.insert(job.SourceFile);
    for (std::size_t p = 0; p < paths.size(); ++p) {
      const std::string& path = paths[p];
      if (!IsAcceptedSource(path) || !listed.insert(path).second) continue;
      TFileItem job;
      job.SourceFile = path;
      if (p < subFolders.size()) job.SubFolder = subFolders[p];
      job.State = jsOpen;
      fresh.push_back(std::move(job));
    }
  }
  std::vector<std::string> errors(fresh.size());
  ProbeSideBySide(fresh, errors);

  TWriteGuard write(mutex_);
  ++listGeneration_;  // outdates the paths made for the list
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const std::string& path = fresh[i].SourceFile;
    const bool listed = std::any_of(Jobs.begin(), Jobs.end(),
                                    [&](const TFileItem& job) { return job.SourceFile == path; });
    if (listed) continue;  // added meanwhile
    Jobs.push_back(std::move(fresh[i]));
    const int added = int(Jobs.size()) - 1;
    if (!errors[i].empty()) {
      if (select) Select(*select);
      throw std::runtime_error(errors[i]);
    }
    if (!select && RunState == jsNone) Select(added);
  }
  if (select) Select(*select);
}

void TComprEngine::SelectJob(int index) {
  TWriteGuard write(mutex_);
  Select(index);
}

void TComprEngine::Select(int index) {
  if (index >= int(Jobs.size())) return;
  SelectedIndex = index;
  if (index < 0) {
    SelectedSourceSize = 0;
    SelectedResultSize = 0;
  } else {
    const TFileItem& job = Jobs[std::size_t(index)];
    if (!Running) RunState = job.State;
    SelectedSourceSize = job.SourceSize;
    SelectedResultSize = job.ResultSize;
  }
  MarkChanged();
}

bool TComprEngine::RemoveJobs(std::vector<int> indices) {
  TWriteGuard write(mutex_);
  if (Running || StartRequested || StartingTasks) return false;
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // From the last, so that the indices still to go stay valid.
  for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
    if (*index < 0 || *index >= int(Jobs.size())) continue;
    ++listGeneration_;  // outdates the paths made for the list
    Jobs.erase(Jobs.begin() + *index);
  }
  Select(std::min(SelectedIndex, int(Jobs.size()) - 1));
  return true;
}

bool TComprEngine::RemoveAllJobs() {
  TWriteGuard write(mutex_);
  if (Running || StartRequested || StartingTasks) return false;
  ++listGeneration_;  // outdates the paths made for the list
  Jobs.clear();
  Select(-1);
  return true;
}

std::string TComprEngine::ResultPathFor(int index) const {
  TReadGuard read(mutex_);
  return ResultPath(index);
}

std::string TComprEngine::ResultPath(int index) const {
  if (!NamingOptions.NameFromTags)
    return JobResultPath(Jobs, index, NamingOptions, RunParams.FileFormat,
                         RunOptions.NumbersCountByJob);
  // Names from tags are numbered against the whole list: made once for it.
  const std::lock_guard guard(taggedPathsMutex_);
  TTaggedPaths& cache = taggedPaths_;
  if (cache.Generation != listGeneration_ || cache.Data != Jobs.data() ||
      cache.Paths.size() != Jobs.size() || cache.Naming != NamingOptions ||
      cache.Format != RunParams.FileFormat) {
    cache.Paths =
        JobResultPaths(Jobs, NamingOptions, RunParams.FileFormat, RunOptions.NumbersCountByJob);
    cache.Generation = listGeneration_;
    cache.Data = Jobs.data();
    cache.Naming = NamingOptions;
    cache.Format = RunParams.FileFormat;
  }
  return cache.Paths.at(std::size_t(index));
}

bool TComprEngine::JobNeedsCompression(int index) const {
  TReadGuard read(mutex_);
  return NeedsCompression(index);
}

bool TComprEngine::NeedsCompression(int index) const {
  if (SelectedIndex < 0 || index < 0 || index >= int(Jobs.size())) return false;
  const TFileItem& job = Jobs[std::size_t(index)];
  // A source kept because its result was not smaller is done with these
  // settings, though it has no result path.
  if (job.State == jsDone && job.SourceKept) return SettingsDiffer(Settings, job.UsedParams);
  const std::string& kept = job.ResultFile;
  return SettingsDiffer(Settings, job.UsedParams) || job.State == jsOpen ||
         ResultPath(index) != (job.ResultNumbered ? UnnumberedPath(kept) : kept);
}

void TComprEngine::SetPaused(bool on) {
  TWriteGuard write(mutex_);
  MarkChanged();
  if (on == Paused) return;  // a second pause would restart the pause clock
  Paused = on;
  if (on) {
    PauseStartTick = Now();
    encoder_->Pause();
  } else {
    const std::int64_t paused = Now() - PauseStartTick;
    PausedTotal += paused < 0 ? -paused : paused;
    encoder_->Resume();
  }
}

}  // namespace qnb
