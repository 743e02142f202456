// The engine's face for its owners: the snapshot a display reads and the
// requests that change a run.
#include <algorithm>

#include "engine/ComprEngine.h"

namespace qnb {

// The read lock is held for the whole copy, so every field of the snapshot comes from one state.
// SnapshotOf takes no lock itself and needs its caller to hold mutex_.
TEngineSnapshot TComprEngine::Snapshot(bool withJobs) const {
  TReadGuard read(mutex_);
  return SnapshotOf(withJobs);
}

TEngineSnapshot TComprEngine::SnapshotOf(bool withJobs) const {
  TEngineSnapshot s;
  // The job list is the costly part to copy. Without withJobs, only JobCount tells its size.
  if (withJobs) s.Jobs = Jobs;
  s.JobCount = int(Jobs.size());
  s.SelectedIndex = SelectedIndex;
  // With no selection (-1) or a stale index, Selected stays a default TFileItem.
  if (SelectedIndex >= 0 && SelectedIndex < s.JobCount)
    s.Selected = Jobs[std::size_t(SelectedIndex)];
  s.Running = Running;
  s.Paused = Paused;
  // Pending covers both the request waiting for the worker and a StartTasks call still in
  // progress.
  s.StartPending = StartRequested || StartingTasks;
  s.StopPending = StopRequested;
  s.Stopped = RunStopped || RunState == jsAllStopped;
  s.RunState = RunState;
  s.RunMode = RunMode;
  s.Progress = Progress;
  s.SelectedSourceSize = SelectedSourceSize;
  s.SelectedResultSize = SelectedResultSize;
  s.SelectedEstimate = Estimate(SelectedIndex);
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
                       ((job.State == jsDone || job.State == jsError) && NeedsCompression(i))))
      return true;
  }
  return false;
}

TEngineNotice TComprEngine::TakeNotifications() {
  TWriteGuard write(mutex_);
  // The flags are read and cleared under one write lock. Clearing changeTold_ re-arms the hook, so
  // the next MarkChanged calls it again.
  const TEngineNotice notice{StateChanged, ListChanged};
  StateChanged = ListChanged = false;
  changeTold_ = false;
  return notice;
}

// The hook is called at most once between two TakeNotifications calls. A run's end always reaches
// it. Example: two changes with no take in between call the hook once; a third with runEnded calls
// it again.
void TComprEngine::MarkChanged(bool listToo, bool runEnded) {
  if (Terminated()) return;
  StateChanged = true;
  ListChanged = ListChanged || listToo;
  if (changeTold_ && !runEnded) return;
  std::lock_guard guard(onChangedMutex_);
  if (!onChanged_) return;
  changeTold_ = true;
  onChanged_(runEnded);
}

// A request is refused while a run runs or is starting, or when the list is empty. Otherwise it
// only stores the options and sets StartRequested, and the run is set up later. Example:
// ParallelTasks 0 becomes 1, and targets {3,1,3} become {1,3}.
bool TComprEngine::TakeRunRequest(int target, std::vector<int> targets,
                                  const TBatchProcOptions& naming, const TRunOptions& options) {
  TWriteGuard write(mutex_);
  if (Running || StartingTasks || Jobs.empty()) return false;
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
  // An empty target list with a target of -1 means every job. Any other target means that one job.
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
    TWriteGuard write(mutex_);
    // A request made before the run is set up would be cleared by the set-up.
    if (!Running) return false;
    StopRequested = true;
  }
  // Wake is called after the lock is released.
  Wake();
  return true;
}

void TComprEngine::ApplySettings(const TComprParams& params) {
  TWriteGuard write(mutex_);
  Settings = params;
}

void TComprEngine::SetCodecMap(const std::vector<std::string>& lines) {
  TWriteGuard write(mutex_);
  CodecMap.Clear();
  CodecMap.AddLines(lines);
}

TComprParams TComprEngine::CurrentSettings() const {
  TReadGuard read(mutex_);
  return Settings;
}

TCodecMap TComprEngine::CurrentCodecMap() const {
  TReadGuard read(mutex_);
  return CodecMap;
}

std::string TComprEngine::LibraryError() const {
  // An empty string means the libraries are loaded. When the encoder gives no reason, a fixed
  // message stands in.
  if (encoder_->LibrariesLoaded()) return {};
  const std::string reason = encoder_->LastError();
  return reason.empty() ? "the media libraries could not be loaded" : reason;
}

void TComprEngine::SetOnChanged(TChangeHook handler) {
  std::lock_guard guard(onChangedMutex_);
  onChanged_ = std::move(handler);
}

void TComprEngine::Wake() {
  {
    // The flag is set under wakeMutex_ and stays set until taken, so a wake sent while no thread
    // waits is still recorded.
    std::lock_guard guard(wakeMutex_);
    wakeRequested_ = true;
  }
  wake_.notify_all();
}

}  // namespace qnb
