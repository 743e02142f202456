// The engine's face for its owners: the snapshot a display reads and the
// requests that change a run.
#include <algorithm>

#include "engine/ComprEngine.h"

namespace qnb {

TEngineSnapshot TComprEngine::Snapshot(bool withJobs) const {
  TReadLock read(Lock);
  TEngineSnapshot s;
  if (withJobs) s.Jobs = Jobs;
  s.JobCount = int(Jobs.size());
  s.SelectedIndex = SelectedIndex;
  if (SelectedIndex >= 0 && SelectedIndex < s.JobCount)
    s.Selected = Jobs[std::size_t(SelectedIndex)];
  s.Running = Running;
  s.Paused = Paused;
  s.StartPending = StartRequested;
  s.StopPending = StopRequested;
  s.Stopped = RunStopped || RunState == jsAllStopped;
  s.RunState = RunState;
  s.RunMode = RunMode;
  s.Progress = Progress;
  s.SelectedSourceSize = SelectedSourceSize;
  s.SelectedResultSize = SelectedResultSize;
  s.SelectedEstimate = EstimateResultSize(SelectedIndex);
  s.SelectedCanCompress = SelectedIndex >= 0 && SelectedIndex < s.JobCount && s.Selected.Probed &&
                          SelectedNeedsCompression();
  s.AnyCanCompress = AnyJobCanCompress();
  s.JobsFailed = int(std::count_if(Jobs.begin(), Jobs.end(),
                                   [](const TFileItem& job) { return job.State == jsError; }));
  return s;
}

bool TComprEngine::AnyJobCanCompress() const {
  for (int i = 0; i < int(Jobs.size()); ++i) {
    const TFileItem& job = Jobs[std::size_t(i)];
    // A failed job is taken again like a done one whose settings changed.
    if (job.Probed && (job.State == jsOpen ||
                       ((job.State == jsDone || job.State == jsError) && JobNeedsCompression(i))))
      return true;
  }
  return false;
}

TEngineNotice TComprEngine::TakeNotifications() {
  TWriteLock write(Lock);
  const TEngineNotice notice{StateChanged, ListChanged};
  StateChanged = ListChanged = false;
  changeTold_ = false;
  return notice;
}

void TComprEngine::MarkChanged(bool listToo) {
  if (Terminated()) return;
  StateChanged = true;
  ListChanged = ListChanged || listToo;
  if (changeTold_) return;
  std::lock_guard guard(onChangedMutex_);
  if (!onChanged_) return;
  changeTold_ = true;
  onChanged_();
}

bool TComprEngine::TakeRunRequest(int target, std::vector<int> targets,
                                  const TBatchProcOptions& naming, const TRunOptions& options) {
  TWriteLock write(Lock);
  if (Running || Jobs.empty()) return false;
  NamingOptions = naming;
  RunOptions = options;
  RunOptions.ParallelTasks = std::max(1, options.ParallelTasks);
  RunTarget = target;
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  RunTargets = std::move(targets);
  StartRequested = true;
  return true;
}

bool TComprEngine::RequestStart(int target, const TBatchProcOptions& naming,
                                const TRunOptions& options) {
  if (!TakeRunRequest(target, {}, naming, options)) return false;
  Wake();
  return true;
}

bool TComprEngine::RequestStart(const std::vector<int>& targets, const TBatchProcOptions& naming,
                                const TRunOptions& options) {
  if (!TakeRunRequest(-1, targets, naming, options)) return false;
  Wake();
  return true;
}

bool TComprEngine::RequestStop() {
  {
    TWriteLock write(Lock);
    // A request made before the run is set up would be cleared by the set-up.
    if (!Running) return false;
    StopRequested = true;
  }
  Wake();
  return true;
}

void TComprEngine::ApplySettings(const TComprParams& params) {
  TWriteLock write(Lock);
  SetSettings(params);
}

void TComprEngine::SetCodecMap(const std::vector<std::string>& lines) {
  TWriteLock write(Lock);
  CodecMap.Clear();
  CodecMap.AddLines(lines);
}

std::string TComprEngine::LibraryError() const {
  TReadLock read(Lock);
  if (encoder_->LibrariesLoaded()) return {};
  const std::string reason = encoder_->LastError();
  return reason.empty() ? "the media libraries could not be loaded" : reason;
}

void TComprEngine::SetOnChanged(std::function<void()> handler) {
  std::lock_guard guard(onChangedMutex_);
  onChanged_ = std::move(handler);
}

void TComprEngine::Wake() {
  {
    std::lock_guard guard(wakeMutex_);
    wakeRequested_ = true;
  }
  wake_.notify_all();
}

}  // namespace qnb
