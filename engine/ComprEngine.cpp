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

namespace qnb {

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(30);
constexpr int ProgressIntervalMs = 100;

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lifts ListBusy for the duration of a list change.
class TListBusy {
 public:
  // A change of the list also outdates the paths made for it.
  TListBusy(bool& flag, std::uint64_t& generation) : flag_(flag) {
    flag_ = true;
    ++generation;
  }
  ~TListBusy() { flag_ = false; }
  TListBusy(const TListBusy&) = delete;
  TListBusy& operator=(const TListBusy&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TComprEngine::TComprEngine(TMultiReadExclusiveWriteSynchronizer& lock,
                           const std::string& programFolder, std::unique_ptr<TEncoderPort> encoder,
                           TClock clock)
    : Lock(lock),
      encoder_(std::move(encoder)),
      clock_(clock ? std::move(clock) : SteadyMilliseconds) {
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
  for (auto& job : Jobs) {
    DiscardFile(job.TempFile);
    job.TempFile.clear();
  }
  RemoveAllJobs();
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
      // A request wakes the thread at once; otherwise it polls every 30 ms.
      std::unique_lock guard(wakeMutex_);
      wake_.wait_for(guard, PollInterval, [this] { return terminated_.load() || wakeRequested_; });
      if (terminated_) return;
      wakeRequested_ = false;
    }
    ApplyPendingNice();
    bool start = false;
    bool stop = false;
    {
      TReadLock read(Lock);
      start = !Running && StartRequested && !ListBusy && !Jobs.empty();
      stop = StopRequested;
    }
    // RunJobs handles the encoder's errors of a run's set-up itself; anything
    // else that raises ends the run with the reason, and the loop goes on.
    bool endedAtOnce = false;
    try {
      if (start) endedAtOnce = RunJobs();
      if (stop) HandleStop();
    } catch (const std::exception& error) {
      endedAtOnce = EndRunOnError(error.what());
    } catch (...) {
      endedAtOnce = EndRunOnError("unknown error");
    }
    if (endedAtOnce) NotifyRunEnded();
  }
}

bool TComprEngine::EndRunOnError(const std::string& reason) {
  const std::string text = "Compression engine error: " + reason;
  try {
    encoder_->LogError(text);
  } catch (...) {
    // The jobs' comments below still tell it.
  }
  TWriteLock write(Lock);
  if (!Running) return false;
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

bool TComprEngine::IsAcceptedFile(const std::string& path) {
  static const char* const accepted[] = {
      ".3GP", ".3GPP", ".3G2", ".3GP2", ".ASF",  ".AVI",  ".AVM", ".AVS",  ".DAT",  ".FLV", ".F4V",
      ".MKV", ".MOV",  ".MP4", ".M4V",  ".MP4V", ".MPEG", ".MPG", ".DIVX", ".XVID", ".DVX", ".MJP",
      ".NSV", ".OGM",  ".RM",  ".RMVB", ".TP",   ".TS",   ".VOB", ".WMV",  ".WEBM", ".VP6", ".VP7",
      ".MP3", ".WMA",  ".OGG", ".M4A",  ".WAV",  ".AAC",  ".AMR", ".FLAC", ".MP4A", ".OPUS"};
  const std::string ext = AsciiUpper(path::Extension(path));
  if (ext.empty()) return false;
  for (const char* entry : accepted)
    if (ext == entry) return true;
  return false;
}

void TComprEngine::AddFile(const std::string& path, const std::string& subFolder) {
  // A missing media library raises from the probe; the guards then clear
  // ListBusy and release the lock before the error reaches the caller.
  TWriteLock write(Lock);
  TListBusy busy(ListBusy, listGeneration_);
  for (const auto& job : Jobs)
    if (job.SourceFile == path) return;
  if (!IsAcceptedFile(path)) return;
  TFileItem job;
  job.SourceFile = path;
  job.SubFolder = subFolder;
  job.State = jsOpen;
  Jobs.push_back(std::move(job));
  const int added = int(Jobs.size()) - 1;
  ProbeJob(added);
  if (RunState == jsNone) SelectJob(added);
}

void TComprEngine::ReserveJobs(std::size_t more) {
  TWriteLock write(Lock);
  Jobs.reserve(Jobs.size() + more);
}

TEngineSnapshot TComprEngine::TakeFinalSnapshot() {
  TEngineSnapshot view = Snapshot(false);
  {
    TWriteLock write(Lock);
    if (!Running && !StartRequested) {
      view.Jobs = std::move(Jobs);
      Jobs.clear();
      SelectedIndex = -1;
      return view;
    }
  }
  return Snapshot(true);
}

void TComprEngine::AddFiles(const std::vector<std::string>& paths,
                            const std::vector<std::string>& subFolders) {
  std::vector<TFileItem> fresh;
  {
    TReadLock read(Lock);
    std::set<std::string> listed;
    for (const TFileItem& job : Jobs) listed.insert(job.SourceFile);
    for (std::size_t p = 0; p < paths.size(); ++p) {
      const std::string& path = paths[p];
      if (!IsAcceptedFile(path) || !listed.insert(path).second) continue;
      TFileItem job;
      job.SourceFile = path;
      if (p < subFolders.size()) job.SubFolder = subFolders[p];
      job.State = jsOpen;
      fresh.push_back(std::move(job));
    }
  }
  std::vector<std::string> errors(fresh.size());
  ProbeSideBySide(fresh, errors);

  TWriteLock write(Lock);
  TListBusy busy(ListBusy, listGeneration_);
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const std::string& path = fresh[i].SourceFile;
    const bool listed = std::any_of(Jobs.begin(), Jobs.end(),
                                    [&](const TFileItem& job) { return job.SourceFile == path; });
    if (listed) continue;  // added meanwhile
    Jobs.push_back(std::move(fresh[i]));
    const int added = int(Jobs.size()) - 1;
    if (!errors[i].empty()) throw std::runtime_error(errors[i]);
    if (RunState == jsNone) SelectJob(added);
  }
}

void TComprEngine::SelectJob(int index) {
  TWriteLock write(Lock);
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
  if (!Terminated()) StateChanged = true;
}

void TComprEngine::RemoveJob(int index) {
  TWriteLock write(Lock);
  if (index < 0 || index >= int(Jobs.size())) return;
  {
    TListBusy busy(ListBusy, listGeneration_);
    Jobs.erase(Jobs.begin() + index);
  }
  if (int(Jobs.size()) == SelectedIndex)
    SelectJob(SelectedIndex - 1);
  else
    SelectJob(SelectedIndex);
}

void TComprEngine::RemoveAllJobs() {
  TWriteLock write(Lock);
  {
    TListBusy busy(ListBusy, listGeneration_);
    Jobs.clear();
  }
  SelectJob(-1);
}

std::string TComprEngine::ResultPathFor(int index) const {
  if (!NamingOptions.NameFromTags)
    return JobResultPath(Jobs, index, NamingOptions, RunParams.FileFormat, NumbersCountByJob);
  // Names from tags are numbered against the whole list: made once for it.
  const std::lock_guard guard(taggedPathsMutex_);
  TTaggedPaths& cache = taggedPaths_;
  if (cache.Generation != listGeneration_ || cache.Data != Jobs.data() ||
      cache.Paths.size() != Jobs.size() || cache.Naming != NamingOptions ||
      cache.Format != RunParams.FileFormat) {
    cache.Paths = JobResultPaths(Jobs, NamingOptions, RunParams.FileFormat, NumbersCountByJob);
    cache.Generation = listGeneration_;
    cache.Data = Jobs.data();
    cache.Naming = NamingOptions;
    cache.Format = RunParams.FileFormat;
  }
  return cache.Paths.at(std::size_t(index));
}

bool TComprEngine::JobNeedsCompression(int index) const {
  if (SelectedIndex < 0 || index < 0 || index >= int(Jobs.size())) return false;
  const TFileItem& job = Jobs[std::size_t(index)];
  // A source kept because its result was not smaller is done with these
  // settings, though it has no result path.
  if (job.State == jsDone && job.SourceKept) return SettingsDiffer(Settings, job.UsedParams);
  const std::string& kept = job.ResultFile;
  return SettingsDiffer(Settings, job.UsedParams) || job.State == jsOpen ||
         ResultPathFor(index) != (job.ResultNumbered ? UnnumberedPath(kept) : kept);
}

void TComprEngine::NoteNamingChanged(bool changed) {
  if (changed) ++Settings.NamingCounter;
}

void TComprEngine::SetPaused(bool on) {
  TWriteLock write(Lock);
  StateChanged = true;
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
