#include "media/component/FFEncode.h"

#include <algorithm>
#include <cstdio>

#include "media/base/FFMainThread.h"
#include "media/component/FFDecode.h"
#include "media/loader/FFLoad.h"

namespace qnb {

namespace {

// Task ends that may wait for delivery before the next task starts.
constexpr std::size_t kMaxUndeliveredEnds = 8;

}  // namespace

TCustomEncoder::TCustomEncoder()
    : decoder_(std::make_unique<TFFDecoder>()),
      terminateQueue_(std::make_unique<TTerminateQueue>()) {}

TCustomEncoder::~TCustomEncoder() {
  UnassignEvents();
  // Destroying a task stops it and waits for it; its last report may still
  // pass through the dispatchers, so they must outlive the tasks.
  tasks_.Clear();
  terminateQueue_.reset();
}

void TCustomEncoder::UnassignEvents() {
  std::lock_guard lock(eventsLock_);
  onProgress_ = nullptr;
  onTerminate_ = nullptr;
  onAudioInputHook_ = nullptr;
  onAudioOutputHook_ = nullptr;
  onBeforeFindStreamInfo_ = nullptr;
  onTaskStart_ = nullptr;
  onVideoInputHook_ = nullptr;
  onVideoOutputHook_ = nullptr;
  onFrameInputHook_ = nullptr;
  onFrameOutputHook_ = nullptr;
  onPreviewBitmap_ = nullptr;
  previewSinks_ = nullptr;
}

bool TCustomEncoder::LoadLibraries(const std::string& folder) {
  FFLoader().SetLibraryFolder(folder);
  const bool ok = FFLoader().LoadSet(EncoderLibraries);
  if (!ok) LastError = FFLoader().LastLoadError();
  return ok;
}

bool TCustomEncoder::LibrariesLoaded() const { return FFLoader().AllLoaded(EncoderLibraries); }

void TCustomEncoder::CheckNotWorking(const char* operation) const {
  if (!working_) return;
  char text[128];
  std::snprintf(text, sizeof text, "Cannot %s while working.", operation);
  throw EEncoderError(text);
}

void TCustomEncoder::CheckLibrariesLoaded() const {
  if (!LibrariesLoaded()) throw EEncoderError("FFmpeg libraries not loaded.");
}

void TCustomEncoder::WireTask(TConversionTask& task) {
  task.SetProgressInterval(std::int64_t(progressInterval_) * 1000);
  task.SetPreviewInterval(std::int64_t(previewInterval_) * 1000);
  task.SetReadTimeout(ReadTimeout());
  task.SetWriteTimeout(WriteTimeout());
  task.OnProgressCallback = [this](TConversionTask& t, const TProgressValues& v) {
    DispatchProgress(t, v);
  };
  task.OnTerminateCallback = [this](TConversionTask& t) { DispatchTerminate(t); };
  // A task waits to start while the ends of many others wait to be
  // delivered: a busy main thread must not let finished tasks pile up.
  task.Launcher = [this](std::function<void()> work) {
    workers_.Run([this, work = std::move(work)] {
      terminateQueue_->WaitBelow(kMaxUndeliveredEnds);
      work();
    });
  };
}

int TCustomEncoder::AppendTask(std::unique_ptr<TConversionTask> task) {
  WireTask(*task);
  return tasks_.Add(std::move(task));
}

void TCustomEncoder::RemoveTask(int index) {
  CheckNotWorking("RemoveTask");
  tasks_.Delete(index);
  std::lock_guard lock(terminateLock_);
  if (index >= 0 && index < int(waiting_.size())) waiting_.erase(waiting_.begin() + index);
}

void TCustomEncoder::ClearTasks() {
  if (working_ && !allDone_) throw EEncoderError("Cannot ClearTasks while working.");
  {
    std::lock_guard state(stopStateMutex_);
    if (stopping_ > 0) {
      clearAfterStop_ = true;
      return;
    }
    clearingThread_ = std::this_thread::get_id();
  }
  ClearTaskList();
  {
    std::lock_guard state(stopStateMutex_);
    clearingThread_ = std::thread::id();
  }
  stopStateChanged_.notify_all();
}

void TCustomEncoder::ClearTaskList() {
  tasks_.Clear();
  LastError.clear();
  {
    std::lock_guard ended(endedMutex_);
    ended_.clear();
  }
  std::lock_guard lock(terminateLock_);
  waiting_.clear();
  finishedCount_ = 0;
  nextTask_ = -1;
  pendingCount_ = 0;
  finalPending_ = false;
  allDone_ = false;
  limited_ = false;
  working_ = false;
  paused_ = false;
}

int TCustomEncoder::FinishedCount() const {
  std::lock_guard lock(terminateLock_);
  return finishedCount_;
}

void TCustomEncoder::StartTask(int n) {
  CheckNotWorking("StartTask");
  const bool noTasks = tasks_.Count() == 0;
  {
    std::lock_guard lock(terminateLock_);
    finishedCount_ = 0;
    nextTask_ = 0;
    pendingCount_ = tasks_.Count();
    finalPending_ = false;
    allDone_ = false;
    limited_ = n > 0;
    working_ = true;
    paused_ = false;
  }
  for (int started = 0; n <= 0 || started < n; ++started) {
    {
      std::lock_guard lock(terminateLock_);
      if (pendingCount_ <= 0) break;
    }
    StartNextTask();
  }
  // With the tasks run in this call, the final event waits until the last
  // task's run has returned, so that its handler may clear the tasks.
  bool issue = false;
  {
    std::lock_guard lock(terminateLock_);
    issue = finalPending_;
    finalPending_ = false;
  }
  if (issue) IssueFinalEvent();
  // No task at all: the run is over at once.
  if (noTasks) IssueFinalEvent();
}

void TCustomEncoder::StartNextTask() {
  TConversionTask* task = nullptr;
  {
    std::lock_guard lock(terminateLock_);
    ReleaseEndedTasks();
    while (pendingCount_ > 0 && task == nullptr) {
      --pendingCount_;
      const int index = nextTask_++;
      task = tasks_.Get(index);
      if (task == nullptr) task = MakeWaitingTask(index);
    }
  }
  if (task == nullptr) return;
  task->StartConversion(limited_, ThreadPriority);
  // A task started while the others are paused joins the pause.
  if (paused_) task->Pause();
}

void TCustomEncoder::Pause() {
  if (!working_ || paused_) return;
  tasks_.Pause();
  paused_ = true;
}

void TCustomEncoder::Resume() {
  if (!working_ || !paused_) return;
  tasks_.Resume();
  paused_ = false;
}

void TCustomEncoder::Stop(bool wait) {
  {
    std::unique_lock state(stopStateMutex_);
    // A clearing on this very thread (a task's end reached Stop) goes on.
    const auto me = std::this_thread::get_id();
    stopStateChanged_.wait(
        state, [&] { return clearingThread_ == std::thread::id() || clearingThread_ == me; });
    ++stopping_;
  }
  {
    // Under the lock, so that a task ending now cannot start another one.
    std::lock_guard lock(terminateLock_);
    pendingCount_ = 0;
  }
  if (working_) {
    tasks_.Cancel(wait);
    ReportWaitingTasksEnded();
  }
  bool clear = false;
  {
    std::lock_guard state(stopStateMutex_);
    clear = --stopping_ == 0 && clearAfterStop_;
    if (clear) clearAfterStop_ = false;
  }
  if (clear) ClearTasks();
}

void TCustomEncoder::Deliver(const std::function<void()>& call) {
  if (TriggerEventInMainThread)
    RunInMainThread(call);
  else
    call();
}

void TCustomEncoder::PostTerminate(const TTerminateInfo& info, bool releaseAfter) {
  const bool mainThread = TriggerEventInMainThread;
  terminateQueue_->Post([this, info, mainThread, releaseAfter] {
    auto call = [this, &info] {
      TTerminateEvent handler;
      {
        std::lock_guard lock(eventsLock_);
        handler = onTerminate_;
      }
      if (handler) handler(this, info);
    };
    if (mainThread)
      RunInMainThread(call);
    else
      call();
    // Delivered: nothing refers to the task any more once its thread is gone.
    if (releaseAfter) {
      std::lock_guard ended(endedMutex_);
      ended_.push_back(info.TaskIndex);
    }
  });
}

void TCustomEncoder::ReleaseEndedTasks() {
  std::vector<int> gone;
  {
    std::lock_guard ended(endedMutex_);
    // In the order they ended; one whose thread still runs waits for the next pass.
    while (!ended_.empty()) {
      const TConversionTask* task = tasks_.Get(ended_.front());
      if (task != nullptr && !task->RunOver()) break;
      if (task != nullptr) gone.push_back(ended_.front());
      ended_.pop_front();
    }
  }
  for (const int index : gone) tasks_.Release(index);
}

void TCustomEncoder::ReportWaitingTasksEnded() {
  std::lock_guard lock(terminateLock_);
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (!waiting_[i]) continue;
    waiting_[i].reset();
    TTerminateInfo info;
    info.TaskIndex = int(i);
    NoteTaskEnd(info);
  }
}

void TCustomEncoder::DispatchTerminate(TConversionTask& task) {
  std::lock_guard lock(terminateLock_);
  TTerminateInfo info;
  info.TaskIndex = tasks_.IndexOf(&task);
  info.Succeeded = task.Succeeded();
  info.ErrorRaised = task.ErrorRaised();
  info.ErrorMessage = task.ErrorMessage();
  info.Failure = task.FailureKind();
  info.ResultDuration = task.WrittenAudio();
  info.Notice = task.RunNotice();
  NoteTaskEnd(info);
}

void TCustomEncoder::NoteTaskEnd(const TTerminateInfo& info) {
  TTerminateEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onTerminate_;
  }
  // Deferred tasks on threads of their own are released after their end was
  // delivered, so that a long run keeps nothing of the tasks that ran. A
  // task the caller had made with its files open stays for the caller to
  // inspect, as before.
  const bool posted = limited_ || !working_;
  const bool release = limited_ && DeferOpening && info.TaskIndex >= 0;
  if (handler) {
    if (posted)
      PostTerminate(info, release);
    else
      handler(this, info);
  } else if (release) {
    std::lock_guard ended(endedMutex_);
    ended_.push_back(info.TaskIndex);
  }
  ++finishedCount_;
  if (pendingCount_ < 1) {
    if (finishedCount_ >= tasks_.Count()) {
      if (limited_ || !working_)
        IssueFinalEvent();
      else
        finalPending_ = true;
    }
  } else if (limited_) {
    StartNextTask();
  }
}

void TCustomEncoder::IssueFinalEvent() {
  std::lock_guard lock(terminateLock_);
  if (allDone_) return;
  allDone_ = true;
  TTerminateEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onTerminate_;
  }
  if (!handler) return;
  TTerminateInfo info;
  info.TaskIndex = -1;
  info.Succeeded = true;
  if (limited_ || !working_)
    PostTerminate(info, false);
  else
    handler(this, info);
}

void TCustomEncoder::DispatchProgress(TConversionTask& task, const TProgressValues& v) {
  TEncProgressEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onProgress_;
  }
  if (!handler) return;
  // A task started by the end of the one before reports only after that
  // end was delivered: events then arrive in the order they happened.
  terminateQueue_->WaitIdle();
  std::lock_guard lock(progressLock_);
  progressInfo_.TaskIndex = tasks_.IndexOf(&task);
  progressInfo_.FileIndex = v.FileIndex;
  progressInfo_.FrameNumber = v.FrameNumber;
  progressInfo_.FPS = v.FPS;
  progressInfo_.Quality = v.Quality;
  progressInfo_.BitRate = v.BitRate;
  progressInfo_.CurrentSize = v.CurrentSize;
  progressInfo_.CurrentDuration = v.CurrentDuration;
  progressInfo_.TotalDuration = v.TotalDuration;
  Deliver([this, &handler] { handler(this, &progressInfo_); });
}

void TCustomEncoder::DispatchAudioInputHook(TConversionTask& task, std::int64_t pts, void* frame,
                                            int size, int sampleRate, int channels,
                                            int sampleFormat) {
  std::lock_guard lock(audioHookLock_);
  TEncAudioHookEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onAudioInputHook_;
  }
  if (handler)
    handler(this, tasks_.IndexOf(&task), pts, frame, size, sampleRate, channels, sampleFormat);
}

void TCustomEncoder::DispatchAudioOutputHook(TConversionTask& task, std::int64_t pts, void* frame,
                                             int size, int sampleRate, int channels,
                                             int sampleFormat) {
  std::lock_guard lock(audioHookLock_);
  TEncAudioHookEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onAudioOutputHook_;
  }
  if (handler)
    handler(this, tasks_.IndexOf(&task), pts, frame, size, sampleRate, channels, sampleFormat);
}

void TCustomEncoder::SetOnProgress(TEncProgressEvent handler) {
  std::lock_guard lock(eventsLock_);
  onProgress_ = std::move(handler);
}
void TCustomEncoder::SetOnTerminate(TTerminateEvent handler) {
  std::lock_guard lock(eventsLock_);
  onTerminate_ = std::move(handler);
}
void TCustomEncoder::SetOnBeforeFindStreamInfo(TEncBeforeFindStreamInfoEvent handler) {
  std::lock_guard lock(eventsLock_);
  onBeforeFindStreamInfo_ = std::move(handler);
}

void TCustomEncoder::DispatchBeforeFindStreamInfo(TConversionTask& task, AVFormatContext* context) {
  TEncBeforeFindStreamInfoEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onBeforeFindStreamInfo_;
  }
  if (!handler) return;
  std::lock_guard lock(beforeFindStreamInfoLock_);
  Deliver([&] { handler(task, context); });
}

void TCustomEncoder::SetOnTaskStart(TEncTaskStartEvent handler) {
  std::lock_guard lock(eventsLock_);
  onTaskStart_ = std::move(handler);
}

// On the task's own thread, not the main one: the handler may do file work
// that the main thread should not wait for.
std::string TCustomEncoder::DispatchTaskStart(TConversionTask& task, TInputOptions& input,
                                              TOutputOptions& output) {
  TEncTaskStartEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onTaskStart_;
  }
  return handler ? handler(this, tasks_.IndexOf(&task), input, output) : std::string();
}

void TCustomEncoder::SetOnAudioInputHook(TEncAudioHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onAudioInputHook_ = std::move(handler);
}
void TCustomEncoder::SetOnAudioOutputHook(TEncAudioHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onAudioOutputHook_ = std::move(handler);
}

void TCustomEncoder::SetPreview(bool on) {
  preview_ = on;
  tasks_.SetPreviewFlags((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0));
}
void TCustomEncoder::SetPreviewBitmap(bool on) {
  previewBitmap_ = on;
  tasks_.SetPreviewFlags((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0));
}
void TCustomEncoder::SetPreviewInterval(int milliseconds) {
  previewInterval_ = std::max(10, milliseconds);
  tasks_.SetPreviewInterval(std::int64_t(previewInterval_) * 1000);
}
void TCustomEncoder::SetProgressInterval(int milliseconds) {
  progressInterval_ = std::max(10, milliseconds);
  tasks_.SetProgressInterval(std::int64_t(progressInterval_) * 1000);
}
void TCustomEncoder::SetReadTimeout(std::int32_t milliseconds) {
  TFFBaseComponent::SetReadTimeout(milliseconds);
  tasks_.SetReadTimeout(milliseconds);
}
void TCustomEncoder::SetWriteTimeout(std::int32_t milliseconds) {
  TFFBaseComponent::SetWriteTimeout(milliseconds);
  tasks_.SetWriteTimeout(milliseconds);
}

}  // namespace qnb
