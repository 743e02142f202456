#include "media/task/FFmpegTask.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/ThreadName.h"
#include "media/base/FFLog.h"
#include "media/base/FFMainThread.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// Nice values for the priorities; raising above normal needs privileges and
// is then silently skipped.
int NiceOf(TThreadPriority priority) {
  static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
  const int i = static_cast<int>(priority);
  return (i >= 0 && i <= tpTimeCritical) ? kNice[i] : 0;
}

void ApplyPriority(TThreadPriority priority) {
  if (priority == tpNormal) return;
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, NiceOf(priority));
}

// The task whose run the current thread executes.
thread_local const TConversionTask* tlsRunningTask = nullptr;

}  // namespace

TConversionTask::TConversionTask() = default;

TConversionTask::~TConversionTask() { Shutdown(); }

std::int64_t TConversionTask::Clock() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string TConversionTask::ErrorMessage() const {
  std::lock_guard lock(stateMutex_);
  return errorMessage_;
}

TFailureKind TConversionTask::FailureKind() const {
  std::lock_guard lock(stateMutex_);
  return failureKind_;
}

void TConversionTask::StartConversion(bool inThread, TThreadPriority priority) {
  {
    std::lock_guard lock(stateMutex_);
    if (claimed_ || running_ || terminated_) return;
    claimed_ = true;
  }
  if (!HasOutputFile()) {
    FailStart("At least one output file must be specified");
    return;
  }
  if (!HasInputFile()) {
    FailStart("At least one input file must be specified");
    return;
  }
  {
    std::lock_guard lock(stateMutex_);
    running_ = true;
    stopRequested_ = false;
    StopFlagChanged(false);
    succeeded_ = false;
    terminated_ = false;
    pauseState_ = 0;
    pauseStart_ = 0;
    pausedTime_ = 0;
    lastReport_ = -1;
    // Reset before the thread exists, so that a wait right after the start
    // cannot see the previous state.
    runDone_->Reset();
    if (inThread && Launcher) {
      Launcher([this, priority, done = runDone_] { RunOnThread(priority, done); });
      return;
    }
    if (inThread) {
      convertThread_ = std::thread(&TConversionTask::RunOnThread, this, priority, runDone_);
      return;
    }
  }
  RunConversion();
  runDone_->Set();
}

void TConversionTask::RunOnThread(TThreadPriority priority, std::shared_ptr<TSyncEvent> done) {
  NameThisThread("qnb-convert");
  ApplyPriority(priority);
  RunConversion();
  {
    // Nobody needs to join a thread whose run is over: detached, it gives
    // its stack back as it ends, so that a long list of tasks that ran keeps
    // no memory of their threads.
    std::lock_guard lock(stateMutex_);
    if (convertThread_.get_id() == std::this_thread::get_id()) convertThread_.detach();
  }
  // The last step: the task may be destroyed as soon as the event is set,
  // and the event is shared with this thread.
  done->Set();
}

void TConversionTask::FailStart(const std::string& message) {
  ProtectedStep([this] { CleanUp(); });
  GetLogger().Log(this, llQuiet, message);
  RaiseError(message);
  DoTerminate();
}

void TConversionTask::RaiseError(const std::string& message, TFailureKind kind) {
  std::lock_guard lock(stateMutex_);
  errorMessage_ = message;
  failureKind_ = kind;
  errorRaised_ = true;
}

void TConversionTask::ProtectedStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const FFmpegException& e) {
    GetLogger().Log(this, llQuiet, e.what());
    RaiseError(e.what(), e.Kind());
  } catch (const std::exception& e) {
    GetLogger().Log(this, llQuiet, e.what());
    RaiseError(e.what());
  } catch (...) {
    GetLogger().Log(this, llQuiet, "Unknown error");
    RaiseError("Unknown error");
  }
}

void TConversionTask::RunConversion() {
  const TConversionTask* outer = tlsRunningTask;
  tlsRunningTask = this;
  succeeded_ = false;
  ProtectedStep([this] { RunTranscode(); });
  ProtectedStep([this] { ReleaseOpenEncoders(); });
  ProtectedStep([this] { ReleaseOpenDecoders(); });
  ProtectedStep([this] { CleanUp(); });
  ProtectedStep([this] { RunResultCheck(); });
  ProtectedStep([this] { DoTerminate(); });
  // An empty quiet line lets the library log hand out what it still holds.
  if (ff::av_log != nullptr) ff::av_log(nullptr, AV_LOG_QUIET, "%s", "");
  tlsRunningTask = outer;
}

void TConversionTask::RunResultCheck() {
  if (!succeeded_ || errorRaised_ || stopRequested_) return;
  const std::string failure = CheckResult();
  // A stop during the check leaves a stopped run, not a failed one.
  if (stopRequested_) {
    succeeded_ = false;
  } else if (!failure.empty()) {
    succeeded_ = false;
    GetLogger().Log(this, llQuiet, "Result check failed: " + failure);
    RaiseError("Result check failed: " + failure, TFailureKind::ResultCheckFailed);
  }
}

void TConversionTask::DoTerminate() {
  running_ = false;
  terminated_ = true;
  if (OnTerminateCallback) OnTerminateCallback(*this);
}

void TConversionTask::RequestStop(bool wait) {
  stopRequested_ = true;
  StopFlagChanged(true);
  notPaused_.Set();
  // The run itself cannot wait for its own end.
  if (!wait || pauseState_ < 0 || tlsRunningTask == this) return;
  while (!runDone_->WaitFor(std::chrono::milliseconds(20))) ProcessMainThreadCalls();
}

void TConversionTask::Cancel(bool wait) {
  bool neverStarted = false;
  {
    std::lock_guard lock(stateMutex_);
    if (!claimed_ && !terminated_) {
      // Never started: report the end from a thread of its own.
      claimed_ = true;
      neverStarted = true;
      terminateDone_.Reset();
      terminateThread_ = std::thread([this] {
        DoTerminate();
        terminateDone_.Set();
      });
    } else if (!running_) {
      return;
    }
  }
  if (!neverStarted)
    RequestStop(wait);
  else if (wait)
    terminateDone_.Wait();
}

void TConversionTask::Pause() {
  std::lock_guard lock(stateMutex_);
  if (pauseState_ != 0) return;
  pauseState_ = 1;
  pauseStart_ = Clock();
  notPaused_.Reset();
}

void TConversionTask::Resume() {
  std::lock_guard lock(stateMutex_);
  if (pauseState_ != 1) return;
  pauseState_ = 0;
  // A pause that happened counts, also one shorter than the clock's step.
  pausedTime_ += std::max<std::int64_t>(Clock() - pauseStart_, 1);
  notPaused_.Set();
}

bool TConversionTask::ProgressDue(std::int64_t now) {
  if (lastReport_ == -1 || now - lastReport_ < progressInterval_) {
    if (lastReport_ == -1) lastReport_ = now;
    return false;
  }
  lastReport_ = now;
  return true;
}

void TConversionTask::DeliverProgress(const TProgressValues& values) {
  if (OnProgressCallback) OnProgressCallback(*this, values);
}

void TConversionTask::JoinThreads() {
  std::thread convert;
  std::thread terminate;
  {
    std::lock_guard lock(stateMutex_);
    convert = std::move(convertThread_);
    terminate = std::move(terminateThread_);
  }
  for (std::thread* t : {&convert, &terminate}) {
    if (!t->joinable()) continue;
    // A callback that destroys its own task cannot wait for itself.
    if (t->get_id() == std::this_thread::get_id())
      t->detach();
    else
      t->join();
  }
}

void TConversionTask::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (OnOwnerRemoval) OnOwnerRemoval(*this);
  RequestStop(true);
  if (!terminateDone_.IsSet()) terminateDone_.Wait();
  JoinThreads();
  ProtectedStep([this] { CleanUp(); });
}

}  // namespace qnb
