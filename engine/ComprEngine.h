// The compression engine: the job list, the current settings, the run
// set-up and the results, driven by a thread of its own that sleeps until a
// request (a run to start, a stop) wakes it.
//
// Owns the job list and the encoder port, which also answers the recipe's
// questions about the encoders (which exist, which shapes they take), and
// the lock that guards its state. Owners (the window, the command-line
// program) read the state through Snapshot() and change it through the
// operations and requests below, each of which takes the lock itself; any
// thread may call them. The engine raises StateChanged and ListChanged,
// which the owner takes and clears (TakeNotifications) when the change
// hook (SetOnChanged) tells it that something changed.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "engine/CodecMap.h"
#include "engine/ComprParams.h"
#include "engine/ConversionRecipe.h"
#include "engine/EncoderPort.h"
#include "engine/EngineSnapshot.h"
#include "engine/FileItem.h"
#include "engine/RunOptions.h"

namespace qnb {

class TComprEngine {
 public:
  using TClock = std::function<std::int64_t()>;  // milliseconds, monotonic

  // Loads the media libraries from programFolder + "ZVKLib" (the result is
  // not checked: a missing library shows when a job is probed or run),
  // installs the event handlers and starts the thread.
  TComprEngine(const std::string& programFolder, std::unique_ptr<TEncoderPort> encoder,
               TClock clock = {});
  // Ends the thread, stops the encoder and waits for its tasks.
  ~TComprEngine();
  TComprEngine(const TComprEngine&) = delete;
  TComprEngine& operator=(const TComprEngine&) = delete;

  // Thread control, from the owner's thread.
  void Terminate();
  void WaitFor();
  bool Terminated() const { return terminated_.load(); }
  // Scheduling weight of the engine thread (and of the conversion threads it
  // starts, which inherit it) as a nice value, -20 to 19; applied by the
  // thread itself at its next wake. Raising it above the process's own may
  // be refused by the system; that leaves it unchanged.
  void SetThreadNice(int nice);
  // Called when the state or the list changes, once until the owner takes
  // the notifications: a burst of changes makes one call. The end of a run
  // (or of a start request that found nothing to run) makes a call of its
  // own with runEnded set, even while an earlier one is untaken, so that an
  // owner that paces its showing can show the end at once. It comes on any
  // thread, possibly while the engine holds its lock, so the handler only
  // hands the news to its owner's thread (a queued call) and must not call
  // the engine. Clearing it waits for a call in progress.
  using TChangeHook = std::function<void(bool runEnded)>;
  void SetOnChanged(TChangeHook handler);

  // Job list.
  // Probes the file and lists it (subFolder: where the file lies below an
  // added folder, TFileItem::SubFolder); raises when the probe raised (a
  // missing media library), after listing the file.
  void AddFile(const std::string& path, const std::string& subFolder = {});
  // AddFile for each path in turn, with the files probed side by side
  // (outside the lock) before they are listed, on SetProbeThreads threads.
  // Raises like AddFile at the first file whose probe raised, after the
  // files before it and that one were listed. subFolders: one per path, or none.
  void AddFiles(const std::vector<std::string>& paths,
                const std::vector<std::string>& subFolders = {});
  // AddFiles that selects job `select` in the same step as the listing (also
  // when a probe raised): a batch keeps its first job selected.
  void AddFilesAndSelect(const std::vector<std::string>& paths,
                         const std::vector<std::string>& subFolders, int select);
  // Room for this many more jobs, for an owner about to add a long list in
  // slices: the list then grows once instead of by doubling.
  void ReserveJobs(std::size_t more);
  // The final view of an owner that is done with the engine: the snapshot,
  // with the job list moved out of the engine instead of copied (a batch of
  // many files would otherwise hold its records twice at the end). The
  // engine is left without jobs. Not while a run is active.
  TEngineSnapshot TakeFinalSnapshot();
  // Threads AddFiles probes on; 0, the default, is one per core.
  void SetProbeThreads(int threads) { probeThreads_ = std::max(0, threads); }
  void SelectJob(int index);
  // Jobs leave the list only while no run is active or asked for; false
  // then. Indices out of range are passed over.
  bool RemoveJobs(std::vector<int> indices);
  bool RemoveJob(int index) { return RemoveJobs({index}); }
  bool RemoveAllJobs();

  // Questions about a job under the current settings and naming.
  bool JobNeedsCompression(int index) const;
  std::string ResultPathFor(int index) const;
  std::int64_t EstimateResultSize(int index) const;

  // What a display needs, copied under the lock; withJobs false leaves the
  // job list out (a cheap look between list changes).
  TEngineSnapshot Snapshot(bool withJobs = true) const;
  // Returns StateChanged and ListChanged and clears them.
  TEngineNotice TakeNotifications();

  // Requests of the owner; each wakes the engine thread at once.
  // Starts a run of one job (target >= 0) or of all jobs (-1) with these
  // naming options; false when a run is active.
  bool RequestStart(int target, const TBatchProcOptions& naming, const TRunOptions& options = {});
  // A run of these jobs (indices in list order); empty: of all jobs.
  bool RequestStart(const std::vector<int>& targets, const TBatchProcOptions& naming,
                    const TRunOptions& options = {});
  // Asks the active run to stop; false when none is active.
  bool RequestStop();
  // Settings for the next run and the estimates.
  void ApplySettings(const TComprParams& params);
  TComprParams CurrentSettings() const;
  void SetCodecMap(const std::vector<std::string>& lines);
  TCodecMap CurrentCodecMap() const;
  // Empty while the media libraries are loaded, else why they are not.
  std::string LibraryError() const;
  void SetPaused(bool on);

  // The encoder port, which is safe to use from any thread.
  TEncoderPort& Encoder() { return *encoder_; }

  // A job's measurement counts as this share of its conversion in the
  // progress and the estimates (decoding and measuring, no encoding).
  static constexpr double kMeasureShare = 0.3;
  // The reason a task ends with when a stop ended its measurement.
  static constexpr const char* LoudnessStopped = "Stopped while measuring the loudness";

 private:
  using TWriteGuard = std::unique_lock<std::shared_mutex>;
  using TReadGuard = std::shared_lock<std::shared_mutex>;

  // The entry points of the engine thread and of the encoder's events take
  // the lock themselves; every other private member expects it held.
  void Execute();
  // The set-up of a requested run; true when the run ended in it (nothing
  // to convert, refused, the encoder failed).
  bool RunJobs();
  void HandleStop();  // stops the encoder outside the lock
  void OnEncoderProgress(const TProgressInfo& info);
  void OnEncoderTerminate(const TTerminateInfo& info);
  // A task starts: describes its conversion (the recipe is made only now,
  // so that a long run holds no options for the jobs that wait), reserves
  // its job's hidden result file and makes it the task's output; the reason
  // when that fails.
  std::string OnEncoderTaskStart(int taskIndex, TInputOptions& input, TOutputOptions& output);
  // An exception escaped the thread's loop: the open jobs of a run fail with
  // the reason, which the conversion log also gets. True when a run ended.
  bool EndRunOnError(const std::string& reason);

  std::int64_t Now() const { return clock_(); }
  TEngineSnapshot SnapshotOf(bool withJobs) const;
  void Select(int index);
  bool NeedsCompression(int index) const;
  bool SelectedNeedsCompression() const { return NeedsCompression(SelectedIndex); }
  std::string ResultPath(int index) const;
  std::int64_t Estimate(int index) const;
  void DescribeTask(TFileItem& job, TInputOptions& input, TOutputOptions& output);
  void AddProbedFiles(const std::vector<std::string>& paths,
                      const std::vector<std::string>& subFolders, std::optional<int> select);
  void ProbeSideBySide(std::vector<TFileItem>& fresh, std::vector<std::string>& errors);
  void ResetRunValues();
  bool TakeRunRequest(int target, std::vector<int> targets, const TBatchProcOptions& naming,
                      const TRunOptions& options);
  // RunJobs's part under the lock: the jobs handed to the encoder (taken),
  // or true when the run ended without tasks.
  bool SetUpRun(std::vector<int>& taken);
  void StartTasks(const std::vector<int>& taken, int parallel);  // takes the lock
  bool RefuseConflictingRun(const std::vector<int>& eligible);
  std::vector<int> SkipCurrentResults(const std::vector<int>& eligible);
  std::vector<int> LeaveExistingResults(const std::vector<int>& eligible);
  bool ResultPathTaken(int index, const std::string& result) const;
  std::string KeptBesideResultPath(int index, std::set<std::string>& claimed) const;
  bool HoldsCurrentResult(const TFileItem& job, const std::string& result);
  void EndRunWithoutTasks(bool anyRefused);
  bool DiscardIfNotSmaller(TFileItem& job);
  std::string TagMp4ReplayGain(const TFileItem& job) const;
  void CountRunBytes(const TFileItem& job);
  std::string JobCannotRun(const TFileItem& job) const;
  void SetUpJob(int index, std::vector<int>& taken, std::set<std::string>& claimed);
  void RefuseJob(TFileItem& job, const std::string& reason);
  void FailRun(const std::vector<int>& taken, const std::string& reason);
  int JobOfTask(int taskIndex) const;
  std::int64_t NoteTaskProgress(const TProgressInfo& info);
  void FinishRun();
  void FinishJob(TFileItem& job, const TTerminateInfo& info);
  bool AnyJobCanCompress() const;
  void Wake();
  void ApplyPendingNice();
  // Raises StateChanged (and ListChanged) and tells the owner.
  void MarkChanged(bool listToo = false, bool runEnded = false);
  void MarkRunEnded() { MarkChanged(true, true); }
  void UpdateOverallPercent(std::int64_t conversionUs);
  void UpdateEstimates();
  void MarkCompressing(int job);
  int JobRunSeconds(const TFileItem& job) const;
  // Loudness (EngineLoudness.cpp); these take the lock in steps, since a
  // measurement runs for long on the task's thread.
  bool MeasuresLoudness() const;
  std::vector<int> LoudnessGroup(int index) const;
  void NoteMeasureProgress(int index, std::int64_t measuredUs, bool ownJob);
  std::string MeasureJob(int index, bool ownJob);
  void ShareAlbumLoudness(const std::vector<int>& group);
  std::string MakeUpForLimiter(int index);
  void NoteLoudness(TFileItem& job, TOutputOptions& output);
  // Measures the task's job (and its album) before it converts; empty, or
  // why the task cannot run.
  std::string MeasureForTask(int taskIndex);

  // Guards every field below up to the encoder port.
  mutable std::shared_mutex mutex_;

  std::vector<TFileItem> Jobs;
  TComprParams Settings;
  TComprParams RunParams;
  int SelectedIndex = -1;
  int RunTarget = -1;           // the requested job, -1 for all (or RunTargets)
  std::vector<int> RunTargets;  // jobs of a run of several; empty: all

  bool StartRequested = false;
  // A run's tasks are being handed to the encoder (outside the lock).
  bool StartingTasks = false;
  bool StopRequested = false;
  bool Running = false;
  bool Paused = false;
  bool StateChanged = false;
  bool ListChanged = false;
  // The current or last run was stopped; set when the stop is acted on,
  // cleared when the next run is set up.
  bool RunStopped = false;

  std::uint8_t RunState = jsNone;  // see TEngineSnapshot::RunState
  TRunMode RunMode = TRunMode::None;
  std::vector<std::int32_t> TaskJobMap;  // task index -> job index

  TRunProgress Progress;
  std::int64_t RunStartTick = 0;
  std::int64_t PausedTotal = 0;  // ms
  std::int64_t PauseStartTick = 0;
  int LastEstimateSecond = 0;

  std::int64_t SelectedSourceSize = 0;
  std::int64_t SelectedResultSize = 0;

  TBatchProcOptions NamingOptions;
  // The current or last run's choices (ParallelTasks at least 1). The
  // overall percentage and the estimates count every running task.
  TRunOptions RunOptions;
  std::vector<std::int64_t> TaskProgressUs;  // task index -> microseconds written
  // Runs that normalise or tag loudness: the jobs set up, and the audio
  // measured of each job (job index -> microseconds) until its task ends.
  std::vector<int> JobsInRun;
  std::vector<std::int64_t> MeasureProgressUs;
  TCodecMap CodecMap;
  bool changeTold_ = false;

  std::unique_ptr<TEncoderPort> encoder_;
  TClock clock_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> measureStop_{false};  // ends the run's loudness measurements
  std::atomic<int> pendingNice_{kNoNice};
  std::atomic<int> probeThreads_{0};
  static constexpr int kNoNice = 1000;
  bool wakeRequested_ = false;  // guarded by wakeMutex_
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::mutex onChangedMutex_;  // held while the hook runs, so that clearing it waits
  TChangeHook onChanged_;
  std::thread thread_;
  // The result paths of names from tags for the whole list, made when the
  // list (listGeneration_, raised by every change), the naming or the format
  // changed. Readers of the list share it, hence its own mutex.
  struct TTaggedPaths {
    std::uint64_t Generation = 0;
    const TFileItem* Data = nullptr;
    TBatchProcOptions Naming;
    std::uint8_t Format = 0;
    std::vector<std::string> Paths;
  };
  std::uint64_t listGeneration_ = 1;
  mutable std::mutex taggedPathsMutex_;
  mutable TTaggedPaths taggedPaths_;
};

}  // namespace qnb
