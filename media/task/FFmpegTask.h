// Life cycle of one conversion task: start on a worker thread or the
// caller's, pause and resume, stop, one termination report, release.
//
// TConversionTask owns the task's conversion thread and, for a task that is
// cancelled before it ever started, the short-lived thread that reports its
// end. The transcoding core derives from it and supplies the run itself
// (RunTranscode) and the release of its library objects (CleanUp).
//
// Threads: the owner (the encoder component's thread) calls StartConversion,
// Pause, Resume, RequestStop, Cancel and destroys the task; the conversion
// thread runs RunTranscode and the callbacks. StartConversion may also be
// called by another task's conversion thread (tasks run one after another).
// The most derived class's destructor must call Shutdown() first, so that no
// thread still runs the derived class's code while it is being destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/base/FFFailureKind.h"
#include "media/base/FFSyncEvent.h"

namespace qnb {

enum TThreadPriority : int {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// The values a progress report hands to the progress callback.
struct TProgressValues {
  int FileIndex = 0;                 // current join segment; -1 in the final report
  int FrameNumber = -1;              // video frames written; -1 without video
  int FPS = -1;                      // rounded; -1 without video
  float Quality = -1.0f;             // quantiser of the last output stream, or -1
  float BitRate = -1.0f;             // kbit/s so far; -1 when unknown
  std::int64_t CurrentSize = 0;      // bytes written; 0 when unknown
  std::int64_t CurrentDuration = 0;  // microseconds of output written
  std::int64_t TotalDuration = -1;   // microseconds expected; -1 unknown
};

class TConversionTask {
 public:
  using TTaskCallback = std::function<void(TConversionTask& sender)>;
  using TProgressCallback =
      std::function<void(TConversionTask& sender, const TProgressValues& values)>;

  TConversionTask();
  virtual ~TConversionTask();
  TConversionTask(const TConversionTask&) = delete;
  TConversionTask& operator=(const TConversionTask&) = delete;

  // Runs the task once: on a new thread when inThread, else before returning.
  // Ignored once the task runs or has reported its end.
  void StartConversion(bool inThread, TThreadPriority priority = tpNormal);
  // Asks the run to stop (a paused run wakes up); with wait, returns when the
  // run has ended. On the main thread the wait keeps serving main-thread calls.
  void RequestStop(bool wait);
  // Stops a running task; a task that never started reports its end from a
  // thread of its own (with wait: after that report was delivered).
  void Cancel(bool wait);
  void Pause();
  void Resume();

  bool Running() const { return running_; }
  // The task has reported its end and no thread of it still runs: it may be
  // destroyed on any thread without waiting.
  bool RunOver() const { return terminated_ && runDone_->IsSet() && terminateDone_.IsSet(); }
  bool Terminated() const { return terminated_; }
  bool Succeeded() const { return succeeded_; }
  bool ErrorRaised() const { return errorRaised_; }
  std::string ErrorMessage() const;
  // What kind of failure the error was; None without one.
  TFailureKind FailureKind() const;
  // -1 never started, 0 running, 1 paused.
  int PauseState() const { return pauseState_; }
  // Microseconds spent paused in this run, each pause at least one (a pause
  // in progress not counted).
  std::int64_t PausedTime() const { return pausedTime_; }
  bool IsStopRequested() const { return stopRequested_; }
  // The task's one stop flag, for what must see a stop while it blocks
  // (the read interrupt of the task's files).
  const std::atomic<bool>& StopFlag() const { return stopRequested_; }

  // Minimum microseconds between two running progress reports.
  std::int64_t ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(std::int64_t microseconds) { progressInterval_ = microseconds; }

  // What a run that ended reports beside its verdict: a remark on it (a
  // damaged source, say; empty when none) and the microseconds of audio it
  // wrote (-1 when unknown). Read on the thread that ended the run.
  virtual std::string RunNotice() const { return {}; }
  virtual std::int64_t WrittenAudio() const { return -1; }

  // Settings the encoder component hands to every task; the transcoding core
  // stores them where its run reads them (a task without them ignores them).
  virtual void SetReadTimeout(int /*milliseconds*/) {}
  virtual void SetWriteTimeout(int /*milliseconds*/) {}
  virtual void SetPreviewFlags(int /*flags*/) {}
  virtual void SetPreviewInterval(std::int64_t /*microseconds*/) {}

  // Callback slots; assign before the task starts. The termination callback
  // runs on the thread that ended the run (or the task's own report thread).
  TTaskCallback OnTerminateCallback;
  TTaskCallback OnOwnerRemoval;  // first step of destruction
  TProgressCallback OnProgressCallback;
  // Runs a started task's conversion on a thread that the owner keeps (a
  // worker pool); empty: on a new thread of the task's own.
  std::function<void(std::function<void()>)> Launcher;

  // The monotonic microsecond clock of all run timing.
  static std::int64_t Clock();

 protected:
  // Stops and joins the threads, then releases the run. Idempotent.
  void Shutdown();

  // For the main loop, on the conversion thread.
  void WaitWhilePaused() { notPaused_.Wait(); }
  void SetSucceeded(bool on) { succeeded_ = on; }
  // Whether a running progress report is due now (at most one per interval;
  // the first call of a run only records the time).
  bool ProgressDue(std::int64_t now);
  void DeliverProgress(const TProgressValues& values);

  // What the run needs from the transcoding core.
  virtual bool HasOutputFile() const = 0;
  virtual bool HasInputFile() const = 0;
  // Initialisation and main loop; throws on failure (the text is reported).
  virtual void RunTranscode() = 0;
  virtual void ReleaseOpenEncoders() {}
  virtual void ReleaseOpenDecoders() {}
  // Releases every library object, record and file of the run; must be safe
  // to call again (the second call finds nothing to release).
  virtual void CleanUp() {}
  // Checks the result of a run that succeeded, after CleanUp has closed its
  // files and before the end is reported: empty when it passes, else why
  // not (the run then fails with "Result check failed: " and that text,
  // of kind ResultCheckFailed).
  virtual std::string CheckResult() { return {}; }
  // Called after the stop flag changed, for a run that waits on something of
  // its own and must wake up to see it.
  virtual void StopFlagChanged(bool /*on*/) {}

 private:
  void RunConversion();
  void RunResultCheck();
  void RunOnThread(TThreadPriority priority, std::shared_ptr<TSyncEvent> done);
  void ProtectedStep(const std::function<void()>& step);
  void RaiseError(const std::string& message, TFailureKind kind = TFailureKind::Other);
  void DoTerminate();
  void FailStart(const std::string& message);
  void JoinThreads();

  std::atomic<bool> running_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> succeeded_{false};
  std::atomic<bool> errorRaised_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<int> pauseState_{-1};
  std::atomic<std::int64_t> pauseStart_{0};
  std::atomic<std::int64_t> pausedTime_{0};
  std::atomic<std::int64_t> progressInterval_{500000};
  std::int64_t lastReport_ = -1;  // conversion thread only
  bool shutDown_ = false;         // owner thread only

  // Shared with the conversion thread, which sets it as its very last step.
  std::shared_ptr<TSyncEvent> runDone_ = std::make_shared<TSyncEvent>(true);
  TSyncEvent terminateDone_{true};
  TSyncEvent notPaused_{true};

  // Guards the claim of the one run (start or cancel-report), the threads
  // and the error text.
  mutable std::mutex stateMutex_;
  bool claimed_ = false;
  std::string errorMessage_;
  TFailureKind failureKind_ = TFailureKind::None;
  std::thread convertThread_;
  std::thread terminateThread_;
};

}  // namespace qnb
